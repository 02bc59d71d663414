#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The folder that a control package's file names are relative to: the field's
// text without surrounding blanks, up to and including its last "/" or "\".
std::string packageFolderPrefix(std::string_view controlPackageField);

} // namespace korvel
