/*
 * Checks a downloaded release archive against a detached libsodium (Ed25519) signature and unpacks
 * it under a destination folder through libarchive. verify maps the whole file and checks its
 * bytes in one call. unpack walks the entries in archive order: it turns each name into pieces,
 * creates the parent folders one openat at a time below a descriptor of the destination, and
 * writes only plain files and folders. Each refusal ends unpack at once with a sentence naming the
 * entry, and whatever was already written stays on disk. In UpdateDownload, afterDownload calls
 * verify before unpack.
 */
#include "install/ReleaseArchive.h"

#include "support/FileDescriptor.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace ReleaseArchive {

namespace {

// Read size for libarchive's file reader and also the size of unpack's copy buffer.
constexpr size_t kReadBlock = 64 * 1024;

// Frees the libarchive handle on every return path of unpack, including each early error return.
struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

// A name may be used when it is relative and none of its pieces leads up or
// stays in place ("..", "." and empty pieces from "//" are all refused).
std::optional<QStringList> safePieces(const QString& name) {
    // Folder entries often end in a slash, as in "bin/", so one slash is dropped to keep the last
    // piece from being empty. A name like "bin//" still ends in an empty piece and is refused.
    QString relative = name;
    if (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    // An empty name also covers entries that libarchive reports without any path, since unpack
    // passes them in as an empty QString.
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return std::nullopt;
    const QStringList pieces = relative.split(QLatin1Char('/'));
    for (const QString& piece : pieces) {
        if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
            return std::nullopt;
    }
    // For example, "lib/x/y.so" gives ["lib","x","y.so"]: the last piece is the leaf and the
    // others are folders for openParent.
    return pieces;
}

// Opens the folder of `pieces` under the destination, creating missing
// folders, never following a link on the way; -1 on failure.
int openParent(int root, const QStringList& pieces, qsizetype count) {
    // Works on a duplicate so the caller's root descriptor stays open; with count 0 the result is
    // a duplicate of the destination itself. Each step closes the folder it came from, so only one
    // descriptor is held at a time.
    int current = ::dup(root);
    for (qsizetype i = 0; i < count && current >= 0; ++i) {
        const QByteArray piece = QFile::encodeName(pieces[i]);
        // An existing piece is accepted here. If it is a link or a file, the O_NOFOLLOW |
        // O_DIRECTORY open below fails instead, current becomes -1, and the loop condition ends
        // the walk with -1.
        if (::mkdirat(current, piece.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(current);
            return -1;
        }
        const int next = ::openat(current, piece.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        current = next;
    }
    return current;
}

} // namespace

bool verify(const QString& archivePath, const QByteArray& signature, const QByteArray& publicKey) {
    // Sizes are checked before libsodium is used. sodium_init may be called on every check, since
    // it returns 1 once it has already succeeded.
    if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes || sodium_init() < 0)
        return false;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file of zero bytes cannot be mapped, so the empty message is checked with a null pointer
    // and a length of 0.
    if (size == 0) {
        return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), nullptr, 0,
                                           reinterpret_cast<const unsigned char*>(publicKey.constData()))
               == 0;
    }
    // Mapping lets the whole archive be checked in one call without reading it into memory. The
    // mapping is released before either result is returned.
    const uchar* bytes = file.map(0, size);
    if (!bytes)
        return false;
    const bool valid = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), bytes,
                                                   static_cast<unsigned long long>(size),
                                                   reinterpret_cast<const unsigned char*>(publicKey.constData()))
                       == 0;
    file.unmap(const_cast<uchar*>(bytes));
    return valid;
}

// Returns nullopt when every entry was written, otherwise a sentence about the first problem.
// Nothing is rolled back, so after a failure the destination may hold part of the release.
std::optional<QString> unpack(const QString& archivePath, const QString& destination, const Limits& limits) {
    ArchiveReader reader(archive_read_new());
    // All compression filters are enabled, but only zip, tar and GNU tar containers; other formats
    // are not read.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlock) != ARCHIVE_OK)
        return QStringLiteral("the archive cannot be read");
    // The destination is opened once without following links. Every later path is resolved
    // relative to this descriptor, never through a joined path string.
    FileDescriptor root(
        ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return QStringLiteral("the destination cannot be opened");

    qint64 entries = 0;
    qint64 unpackedBytes = 0;
    // One buffer serves every file. It can start uninitialized because each read fills the part
    // that is then written.
    QByteArray buffer(kReadBlock, Qt::Uninitialized);
    archive_entry* entry = nullptr;
    while (true) {
        // Only ARCHIVE_OK goes on, so ARCHIVE_WARN and ARCHIVE_RETRY are also reported as damage.
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return QStringLiteral("the archive is damaged");
        // Counted before anything is made, and folder entries count too. With maxEntries 1000, the
        // 1001st header stops the unpack.
        if (++entries > limits.maxEntries)
            return QStringLiteral("the archive holds too many entries");
        const char* rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        const auto pieces = safePieces(name);
        if (!pieces)
            return QStringLiteral("an entry's name leaves the folder: ") + name;
        // Links are refused even when their target would stay inside, so no later entry can write
        // through one.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return QStringLiteral("the archive holds a link: ") + name;
        const mode_t type = archive_entry_filetype(entry);
        // Only the owner's execute bit is taken from the archive: set gives 0755, unset gives
        // 0644, and every other permission bit is ignored.
        const bool executable = (archive_entry_perm(entry) & S_IXUSR) != 0;
        // Every piece but the last is a folder. For a one-piece name like "README" the count is 0
        // and the parent is the destination itself.
        FileDescriptor parent(openParent(root.get(), *pieces, pieces->size() - 1));
        if (parent.get() < 0)
            return QStringLiteral("a folder cannot be made for ") + name;
        const QByteArray leaf = QFile::encodeName(pieces->last());
        if (type == AE_IFDIR) {
            // A folder entry may come after files inside it have already created it, so EEXIST is
            // accepted. The fstatat check then refuses a file or link that holds the name.
            if (::mkdirat(parent.get(), leaf.constData(), 0755) != 0 && errno != EEXIST)
                return QStringLiteral("a folder cannot be made: ") + name;
            struct stat info {};
            if (::fstatat(parent.get(), leaf.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
                return QStringLiteral("a folder cannot be made: ") + name;
            continue;
        }
        // Devices, FIFOs, sockets and every other non-regular type end the unpack.
        if (type != AE_IFREG)
            return QStringLiteral("the archive holds a special file: ") + name;
        // O_EXCL: a second entry of the same name cannot write through the first.
        FileDescriptor out(::openat(parent.get(), leaf.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644));
        if (out.get() < 0)
            return QStringLiteral("a file cannot be written: ") + name;
        while (true) {
            // Reads the current entry's data until a result of 0 marks its end.
            const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), size_t(buffer.size()));
            if (got == 0)
                break;
            if (got < 0)
                return QStringLiteral("the archive is damaged at ") + name;
            // The cap counts bytes across all files, not per file, and it is checked before a
            // chunk is written. With a 100 MB cap, two 60 MB files fail partway through the
            // second.
            unpackedBytes += got;
            if (unpackedBytes > limits.maxUnpackedBytes)
                return QStringLiteral("the archive unpacks to too many bytes");
            // write may take fewer bytes than asked, so the loop goes on from the offset written
            // so far. It retries on EINTR and treats 0 bytes written as a failure.
            for (la_ssize_t written = 0; written < got;) {
                const ssize_t n = ::write(out.get(), buffer.constData() + written, size_t(got - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return QStringLiteral("a file cannot be written: ") + name;
                written += n;
            }
        }
        // The umask may have taken bits away; executables must stay runnable.
        if (::fchmod(out.get(), executable ? 0755 : 0644) != 0 || !out.close())
            return QStringLiteral("a file cannot be written: ") + name;
    }
    return std::nullopt;
}

} // namespace ReleaseArchive
