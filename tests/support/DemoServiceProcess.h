#pragma once
// The demo web service program (tools/webservice) as a child process, as
// the run command starts it: started with its arguments, its first lines
// (the port and the token it prints) read, stopped with SIGTERM when the
// object goes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class DemoServiceProcess
{
public:
    ~DemoServiceProcess() { Stop(); }

    // Starts `program` with `args` and reads its lines until the port and the
    // token are known (at most 10 s). False when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
        if (!spawned) return false;
        alarm(10);  // a program that never prints ends the test instead of hanging it
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            const std::string l(line);
            if (l.rfind("PORT ", 0) == 0) port = std::atoi(l.c_str() + 5);
            if (l.rfind("TOKEN ", 0) == 0) token = l.substr(6, l.size() - 7);
            if (port > 0 && !token.empty()) break;
        }
        alarm(0);
        return true;
    }
    // SIGTERM and the exit status: true when it ended cleanly (or never ran).
    bool Stop()
    {
        bool clean = true;
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            pid = -1;
        }
        if (out) std::fclose(out);
        out = nullptr;
        return clean;
    }

    pid_t pid = -1;
    FILE* out = nullptr;
    int port = 0;
    std::string token;
};
