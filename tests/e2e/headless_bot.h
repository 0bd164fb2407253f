#pragma once
// A `breakshot --headless --bot` process for end-to-end tests: started with
// the flags every bot run needs, its JSON result lines on stdout and its log
// on stderr each kept in a file of its own.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/child_process.h"

namespace bs::e2e {

struct HeadlessBot {
    std::string name, out, err;
    ChildProcess process;
};

struct HeadlessBotRun {
    std::string exe;     ///< the game's program
    std::string server;  ///< the backend it signs in to
    std::string name;
    int table = 1;
    std::string dataDir;
    std::string timeScale = "6";
    std::size_t seed = 0;
    std::vector<std::string> extra;  ///< more flags (--matches, --challenge, ...)
    std::vector<std::string> env;    ///< more environment (NAME=VALUE)
};

/// Starts `b` as `run` says, with its output in `logDir/<logName>.out|.err`.
inline bool startHeadlessBot(HeadlessBot& b, const HeadlessBotRun& run, const std::filesystem::path& logDir,
                             const std::string& logName) {
    b.name = run.name;
    b.out = (logDir / (logName + ".out")).string();
    b.err = (logDir / (logName + ".err")).string();
    std::vector<std::string> argv = {run.exe,    "--headless", "--bot",        "--server",    run.server,
                                     "--name",   run.name,     "--table",      std::to_string(run.table),
                                     "--data-dir", run.dataDir, "--time-scale", run.timeScale,
                                     "--seed",   std::to_string(run.seed)};
    argv.insert(argv.end(), run.extra.begin(), run.extra.end());
    SpawnOptions opt;
    opt.stdoutFile = b.out;
    opt.stderrFile = b.err;
    opt.env = {"SDL_AUDIODRIVER=dummy"};
    opt.env.insert(opt.env.end(), run.env.begin(), run.env.end());
    return b.process.start(argv, opt);
}

/// The complete JSON lines a bot printed so far (a line still being written is left out).
inline std::vector<nlohmann::json> printedLines(const HeadlessBot& b) {
    std::vector<nlohmann::json> out;
    const std::string text = readFile(b.out);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(nlohmann::json::parse(text.substr(at, end - at), nullptr, false));
    return out;
}

}  // namespace bs::e2e
