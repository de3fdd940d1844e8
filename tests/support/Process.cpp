// The child process of Process.h: fork, exec, and its output drained through pipes.

#include "Process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Runs a program as a child with its own environment changes and working directory, and collects
// its output through two pipes. The constructor forks; wait then alternates between checking for
// the exit and draining the pipes until the child ends or the deadline passes. Draining has to go
// on while the child runs, because a child writing to a full pipe blocks and would never exit.
// `done` records that the child has been reaped, after which its pid must not be waited for or
// killed.
Process::Process(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env, const std::string& cwd) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        // A name without a value is removed; variables not listed are inherited, since execv
        // passes on the current environment.
        for (const auto& [name, value] : env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Comes before execv, so a relative `exe` is looked up from `cwd`. A failure of either
        // shows up as exit status 127.
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // With the parent's write ends closed, the pipes report a hang-up once the child's side is
    // gone.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
}

Process::~Process() {
    // A deadline of zero seconds kills a child that is still running instead of leaving it behind.
    if (!done)
        wait(0);
    if (outFd >= 0)
        close(outFd);
    if (errFd >= 0)
        close(errFd);
}

void Process::drain(int timeoutMs) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0)
        return;
    char buffer[4096];
    // POLLHUP counts too, as bytes can remain after the writer has gone. Each call takes at most
    // 4096 bytes per pipe.
    for (int i = 0; i < 2; ++i)
        if (fds[i].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
}

bool Process::running() {
    if (done)
        return false;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0)
        return true;
    done = true;
    // A child ended by a signal has no exit code and gets -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

ProcessResult Process::wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            done = true;
            result.status = -1;
            result.timedOut = true;
            break;
        }
        drain(20);
    }
    // Up to 50 * 4096 = 204800 bytes per stream are picked up here, without waiting for more.
    for (int i = 0; i < 50; ++i) // whatever is still in the pipes
        drain(0);
    return result;
}

std::map<std::string, std::optional<std::string>> glEnvironment() {
    return {{"MESA_GL_VERSION_OVERRIDE", "4.6"}, {"MESA_GLSL_VERSION_OVERRIDE", "460"}};
}
