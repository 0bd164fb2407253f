#pragma once
// A fresh folder of its own under the temp dir for one test (a device's data
// dir, scratch files), removed with everything in it when it goes out of
// scope. Test processes run side by side, and other builds' tests share the
// machine's temp dir: a folder named after nothing unique would be shared.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bs::test {

class TempFolder {
public:
    /// Makes "<temp>/<prefix>-XXXXXX"; aborts when the temp dir is unusable.
    explicit TempFolder(const std::string& prefix = "breakshot-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace bs::test
