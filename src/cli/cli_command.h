#pragma once

// The subcommands of tindrel-cli, their context and exit statuses.

#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses of the command-line tool.
enum TExitStatus : int { esOk = 0, esFailed = 1, esUsage = 2, esInterrupted = 130 };

// Arguments after the subcommand's name, and the streams to write to.
struct TCommandContext {
    std::vector<std::string> Args;
    std::ostream& Out;
    std::ostream& Err;
};

// One subcommand: its name, a one-line summary, its help text and its run.
struct TCommand {
    const char* Name;
    const char* Summary;
    const char* Help;
    int (*Run)(TCommandContext& Context);
};

// Reports a usage error with the subcommand's help and returns esUsage.
int UsageError(TCommandContext& Context, const TCommand& Command, const std::string& Problem);

extern const TCommand InfoCommand;
extern const TCommand CompressCommand;
extern const TCommand RecodeCommand;
