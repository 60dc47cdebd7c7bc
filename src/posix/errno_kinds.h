#pragma once
// The file error kind an operating system error stands for.

#include "platform/files.h"

namespace vorpax {

FileError fileErrorOf(int code);

}  // namespace vorpax
