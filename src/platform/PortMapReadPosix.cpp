#include "PortMapRead.h"

#include "UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

using portMapNotRead::notRegular;
using portMapNotRead::tooLarge;
using portMapNotRead::unreadable;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A missing file is no problem: the map then names nothing.
PortMapFileRead notFoundOrUnreadable(int error) {
    if (error == ENOENT || error == ENOTDIR) return {};
    return {{}, unreadable(systemReason(error))};
}

} // namespace

PortMapFileRead readPortMapFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // A device or a FIFO is never opened: opening some has effects of its own
    // (a serial port's DTR), and a FIFO without a writer would block.
    struct stat before {};
    if (::stat(name.constData(), &before) != 0) return notFoundOrUnreadable(errno);
    if (!S_ISREG(before.st_mode)) return {{}, notRegular()};

    // What was checked may have been swapped for something else since: the
    // open does not wait, and the descriptor itself is checked again.
    const UniqueFd file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return notFoundOrUnreadable(errno);
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return {{}, unreadable(systemReason(errno))};
    if (!S_ISREG(opened.st_mode)) return {{}, notRegular()};
    if (opened.st_size > portMapSizeLimit) return {{}, tooLarge()};

    // One byte more than the limit tells a file that grew meanwhile.
    QByteArray bytes(portMapSizeLimit + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const auto n =
            ::read(file.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {{}, unreadable(systemReason(errno))};
        if (n == 0) break;
        filled += n;
    }
    if (filled > portMapSizeLimit) return {{}, tooLarge()};
    bytes.truncate(filled);
    return {std::move(bytes), {}};
}

} // namespace korvel
