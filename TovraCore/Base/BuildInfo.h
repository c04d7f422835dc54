#pragma once

#include <QString>

#include <optional>

/// What the build was told about itself (CMake cache variables of the same names, upper case with TOVRA_).
/// A text that was not given is empty, and whoever shows it leaves its line out.
namespace tovra::BuildInfo {

/// The release, such as "1.2"; "dev" when the build was given none.
QString version();
/// The build number; "local" when the build was given none.
QString build();
/// The source revision and the date of the build, when given.
std::optional<QString> commit();
std::optional<QString> date();

/// Who makes the product, and the page about them.
QString maker();
QString makerURL();
/// Where the product can be downloaded.
QString downloadURL();

// Where MySQL Shell can be downloaded is `shellDownloadAddress`, beside the texts that send the user there.

} // namespace tovra::BuildInfo
