// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/file_error.h"

#include <cerrno>
#include <cstring>

#include "platform/file_access.h"
#include "platform/pending_file.h"

namespace quarvel {

// Maps an errno value or one of the platform layer's own error constants to a short reason that
// callers place inside a longer message.
Message FileErrorMessage(int error) {
  switch (error) {
    case ENOSPC: return Message("磁盘空间不足");
    // The platform's constants share this switch with errno values, so each must differ from every
    // other case.
    case kErrorQuotaExceeded: return Message("超出磁盘配额");
    case EFBIG: return Message("文件超过允许的大小");
    // Worded for creating a file, where ENOENT means a missing folder; a failed read gets the same
    // words.
    case ENOENT: return Message("文件夹不存在");
    case ENOTDIR: return Message("路径中有一段不是文件夹");
    case EISDIR: return Message("这是一个文件夹");
    case EACCES:
    case EPERM: return Message("没有访问权限");
    case EROFS: return Message("文件系统只读");
    case ENAMETOOLONG: return Message("路径过长");
    case EIO: return Message("输入输出错误");
    case EMFILE:
    case ENFILE: return Message("打开的文件过多");
    case EBUSY:
    case ETXTBSY: return Message("文件正被另一个程序使用");
    case kErrorForeignLink: return Message("这是另一个用户的符号链接，不跟随");
    case kErrorNotRegular: return Message("这不是普通文件");
    case kErrorNameChanged: return Message("检查之后这个名称已指向别处");
    default: return Message("错误 {}：{}", error, std::strerror(error));
  }
}

}  // namespace quarvel
