#include "join/platform/Platform.h"

#include <cerrno>

namespace tandrel::platform {

namespace {

struct Named {
    int value;
    const char* name;
};

// The errors a copy, a walk or an undo can meet. The macros give each system its own values;
// the names are the same everywhere, so a script can test for them.
#define TANDREL_ERRNO(e)                                                                           \
    { e, #e }
constexpr Named kErrnoNames[] = {
    TANDREL_ERRNO(EPERM),        TANDREL_ERRNO(ENOENT),    TANDREL_ERRNO(EIO),
    TANDREL_ERRNO(EBADF),        TANDREL_ERRNO(EAGAIN),    TANDREL_ERRNO(ENOMEM),
    TANDREL_ERRNO(EACCES),       TANDREL_ERRNO(EBUSY),     TANDREL_ERRNO(EEXIST),
    TANDREL_ERRNO(EXDEV),        TANDREL_ERRNO(ENODEV),    TANDREL_ERRNO(ENOTDIR),
    TANDREL_ERRNO(EISDIR),       TANDREL_ERRNO(EINVAL),    TANDREL_ERRNO(ENFILE),
    TANDREL_ERRNO(EMFILE),       TANDREL_ERRNO(ETXTBSY),   TANDREL_ERRNO(EFBIG),
    TANDREL_ERRNO(ENOSPC),       TANDREL_ERRNO(EROFS),     TANDREL_ERRNO(EMLINK),
    TANDREL_ERRNO(ENAMETOOLONG), TANDREL_ERRNO(ENOTEMPTY), TANDREL_ERRNO(ELOOP),
    TANDREL_ERRNO(ENOTSUP),      TANDREL_ERRNO(EOVERFLOW), TANDREL_ERRNO(ETIMEDOUT),
    TANDREL_ERRNO(EINTR),        TANDREL_ERRNO(ENXIO),     TANDREL_ERRNO(ESPIPE),
#ifdef EDQUOT
    TANDREL_ERRNO(EDQUOT),
#endif
#ifdef ESTALE
    TANDREL_ERRNO(ESTALE),
#endif
};
#undef TANDREL_ERRNO

} // namespace

const char* errnoName(int value) {
    for (const Named& n : kErrnoNames)
        if (n.value == value)
            return n.name;
    return nullptr;
}

std::string errorName(const std::error_code& ec) {
    if (!ec)
        return {};
    const char* name = nullptr;
    if (ec.category() == std::generic_category())
        name = errnoName(ec.value());
    else if (ec.category() == std::system_category())
        name = systemErrorName(ec.value());
    return name ? name : std::string();
}

} // namespace tandrel::platform
