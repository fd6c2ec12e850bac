// libzip behind one RAII handle. A produced entry is a libzip source function
// whose bytes are made on demand; one slot shared by all of them holds the
// bytes of the entry being written, so memory stays at one entry whatever
// order libzip asks in.
#include "site/zip_writer.h"

#include <zip.h>

#include <ctime>
#include <deque>
#include <exception>
#include <vector>

namespace {

// Deflate level 6: zlib's own default, the balance of time and size that
// zip(1) also takes by default.
constexpr zip_uint32_t DeflateLevel = 6;

}  // namespace

struct ZipWriter::Archive {
    // The state of one produced entry's libzip source.
    struct Source {
        Archive* archive;
        int entry;
        std::size_t offset = 0;
        zip_error_t error{};
    };

    zip_t* zip = nullptr;
    std::time_t modified = std::time(nullptr);
    std::vector<Producer> producers;
    // The sources' states; a deque, so that none moves as more are added.
    std::deque<Source> sources;
    // The bytes of the produced entry being written.
    int slotEntry = -1;
    std::string slot;
    std::exception_ptr failure;

    // Discards first: libzip frees the sources, which still use their states.
    ~Archive() {
        if (zip != nullptr) {
            zip_discard(zip);
        }
    }

    // The bytes of produced entry `entry` in the slot; false to stop.
    bool Fill(int entry) {
        if (slotEntry == entry) {
            return true;
        }
        slotEntry = -1;
        slot.clear();
        if (failure != nullptr) {
            return false;
        }
        try {
            if (!producers[static_cast<std::size_t>(entry)](slot)) {
                return false;
            }
        } catch (...) {
            // An exception must not cross libzip's C frames: it is kept and
            // passed on once libzip has given up the archive.
            failure = std::current_exception();
            return false;
        }
        slotEntry = entry;
        return true;
    }

    // The libzip source function of a produced entry.
    static zip_int64_t Command(void* state, void* data, zip_uint64_t length,
                               zip_source_cmd_t command) {
        Source& source = *static_cast<Source*>(state);
        Archive& archive = *source.archive;
        auto stopped = [&] {
            zip_error_set(&source.error, ZIP_ER_CANCELLED, 0);
            return zip_int64_t{-1};
        };
        switch (command) {
            case ZIP_SOURCE_OPEN:
                source.offset = 0;
                return archive.Fill(source.entry) ? 0 : stopped();
            case ZIP_SOURCE_READ: {
                if (!archive.Fill(source.entry)) {
                    return stopped();
                }
                const std::size_t left = archive.slot.size() - source.offset;
                const std::size_t n = length < left ? static_cast<std::size_t>(length) : left;
                archive.slot.copy(static_cast<char*>(data), n, source.offset);
                source.offset += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
                if (st == nullptr) {
                    return -1;
                }
                // The size must be known beforehand: without it libzip writes
                // the entry in the zip64 form, which not every reader takes.
                if (!archive.Fill(source.entry)) {
                    return stopped();
                }
                zip_stat_init(st);
                st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                st->size = archive.slot.size();
                st->mtime = archive.modified;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&source.error, data, length);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&source.error);
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // Compression of the entry at index, after it was added.
    bool Compress(zip_int64_t index, zip_int32_t method) {
        return index >= 0 &&
               zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method,
                                        method == ZIP_CM_STORE ? 0 : DeflateLevel) == 0;
    }

    bool AddBuffer(const std::string& name, std::string_view bytes, zip_int32_t method) {
        if (zip == nullptr) {
            return false;
        }
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (source == nullptr) {
            return false;
        }
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
        }
        return Compress(index, method);
    }
};

ZipWriter::ZipWriter(const std::string& nativePath) : archive_(std::make_unique<Archive>()) {
    int error = 0;
    archive_->zip = zip_open(nativePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::Ok() const {
    return archive_->zip != nullptr;
}

bool ZipWriter::AddStored(const std::string& name, std::string_view bytes) {
    return archive_->AddBuffer(name, bytes, ZIP_CM_STORE);
}

bool ZipWriter::AddDeflated(const std::string& name, std::string_view bytes) {
    return archive_->AddBuffer(name, bytes, ZIP_CM_DEFLATE);
}

bool ZipWriter::AddProduced(const std::string& name, Producer producer) {
    Archive& archive = *archive_;
    if (archive.zip == nullptr) {
        return false;
    }
    archive.producers.push_back(std::move(producer));
    Archive::Source& state = archive.sources.emplace_back(
        Archive::Source{&archive, static_cast<int>(archive.producers.size() - 1)});
    zip_error_init(&state.error);
    zip_source_t* source = zip_source_function(archive.zip, Archive::Command, &state);
    if (source == nullptr) {
        zip_error_fini(&state.error);
        return false;
    }
    const zip_int64_t index = zip_file_add(archive.zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
    }
    return archive.Compress(index, ZIP_CM_DEFLATE);
}

bool ZipWriter::Close() {
    Archive& archive = *archive_;
    if (archive.zip == nullptr) {
        return false;
    }
    if (zip_close(archive.zip) == 0) {
        archive.zip = nullptr;
        return true;
    }
    // zip_close has removed what it had written; the archive goes with it.
    zip_discard(archive.zip);
    archive.zip = nullptr;
    if (archive.failure != nullptr) {
        std::rethrow_exception(archive.failure);
    }
    return false;
}
