// The earlier copy of a book on disk: moving aside, deleting, putting back.
#include "site/earlier_copy.h"

#include <utility>

#include "text/codec.h"
#include "text/files.h"

bool EarlierCopy::MoveAside() {
    const Text& folder = state_.BookFolder;
    const int separator = FindTextLast(folder, "\\");
    const Text parent = TextLeft(folder, separator - 1);
    const Text name = TextMid(folder, separator + 1, TextLength(folder));
    Text aside;
    for (int n = 1;; ++n) {
        const Text number = n == 1 ? Text() : JoinTexts({Gbk("（"), NumberToText(n), Gbk("）")});
        aside = JoinTexts({parent, "\\", SafeName(JoinTexts({Gbk("待删除的旧版"), number, name}))});
        if (RenameNoReplace(folder, aside)) {
            break;
        }
        if (!FileExists(aside)) {
            return false;
        }
    }
    if (!CreateFolder(folder)) {
        RenameNoReplace(aside, folder);
        return false;
    }
    aside_ = aside;
    return true;
}

Text EarlierCopy::Settle() {
    const Text aside = std::exchange(aside_, Text());
    if (aside.empty()) {
        return {};
    }
    const Text& folder = state_.BookFolder;
    if (state_.DoneCount == 0) {
        // Nothing new was saved: the new folder is empty.
        return RemoveEmptyFolder(folder) && RenameNoReplace(aside, folder) ? Text() : aside;
    }
    if (state_.DoneCount >= state_.TotalCount) {
        // A link is no folder to delete; unlink removes the link itself, and
        // never a folder.
        DeleteFolderTree(aside) || RemoveFile(aside);
        return {};
    }
    return aside;
}
