#pragma once
// Runs a program as a child process with an edited environment and collects
// its standard output and error.

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int status = -1;       // exit status; -1 when killed or timed out
    bool timedOut = false;
    std::string out;
    std::string err;
};

class Process {
public:
    // `env` sets (value) or removes (nullopt) variables of this process's environment.
    Process(const std::string& exe, const std::vector<std::string>& args,
            const std::map<std::string, std::optional<std::string>>& env, const std::string& cwd);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits up to `seconds`; a child still running then is killed.
    ProcessResult wait(double seconds);
    bool running();

private:
    void drain(int timeoutMs);

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    ProcessResult result;
    bool done = false;
};

// The environment the GL tests run in (an X display with the Mesa override).
std::map<std::string, std::optional<std::string>> glEnvironment();
