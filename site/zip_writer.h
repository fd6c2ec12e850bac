// A zip archive written in one go, its entries in the order they were added.
// Nothing is written before Close(): an entry made by a producer gets its
// bytes only then, one entry at a time, so an archive of many large entries
// never holds more than one of them in memory. libzip stays inside
// zip_writer.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ZipWriter {
  public:
    // Makes the bytes of an entry; false stops the archive (Close() then
    // fails). May be called more than once for one entry, and must then give
    // the same bytes. An exception it throws ends Close(), which discards the
    // archive and lets the exception pass on.
    using Producer = std::function<bool(std::string& bytes)>;

    // An archive that Close() writes to nativePath (UTF-8, '/'), replacing
    // whatever file is there. Ok() says whether it could be begun.
    explicit ZipWriter(const std::string& nativePath);
    // Discards the archive when Close() has not written it.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool Ok() const;
    // An entry kept as it is, uncompressed; bytes must live until Close().
    bool AddStored(const std::string& name, std::string_view bytes);
    // An entry compressed with deflate; bytes must live until Close().
    bool AddDeflated(const std::string& name, std::string_view bytes);
    // A compressed entry whose bytes the producer makes while Close() writes.
    bool AddProduced(const std::string& name, Producer producer);
    // Writes the archive; false when it could not be written or a producer
    // stopped it, and the file at nativePath is then as it was.
    bool Close();

  private:
    struct Archive;
    std::unique_ptr<Archive> archive_;
};
