// The entries of a zip archive in the order the archive holds them, read
// with libzip, for the export tests to look inside an EPUB.
#pragma once

#include <zip.h>

#include <memory>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    bool stored = false;  // kept uncompressed
    std::string bytes;
};

// Every entry of the archive at nativePath; empty when it cannot be read.
inline std::vector<ZipEntry> ZipEntries(const std::string& nativePath) {
    std::vector<ZipEntry> entries;
    int error = 0;
    const std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(nativePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    if (zip == nullptr) {
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), index, 0, &st) != 0) {
            return {};
        }
        ZipEntry entry{.name = st.name, .stored = st.comp_method == ZIP_CM_STORE, .bytes = {}};
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(zip.get(), index, 0), &zip_fclose);
        if (file == nullptr) {
            return {};
        }
        entry.bytes.resize(st.size);
        if (zip_fread(file.get(), entry.bytes.data(), st.size) !=
            static_cast<zip_int64_t>(st.size)) {
            return {};
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The bytes of the entry of that name; empty when there is none.
inline std::string EntryBytes(const std::vector<ZipEntry>& entries, const std::string& name) {
    for (const ZipEntry& entry : entries) {
        if (entry.name == name) {
            return entry.bytes;
        }
    }
    return {};
}
