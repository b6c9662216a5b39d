#pragma once

// The subcommands of tindrel-cli, their context and exit statuses.

#include "cli_options.h"

#include <iosfwd>
#include <span>
#include <string>

// Exit statuses of the command-line tool.
enum TExitStatus : int { esOk = 0, esFailed = 1, esUsage = 2, esInterrupted = 130 };
// A run stopped by signal n ends with this plus n, as a shell reports it.
constexpr int SignalExitBase = 128;

// The options and operands after the subcommand's name, and the streams to
// write to.
struct TCommandContext {
    TParsedArguments Arguments;
    std::ostream& Out;
    std::ostream& Err;
};

// One subcommand: its name, a one-line summary, its help text, the options
// it knows besides --help and --version, and its run.
struct TCommand {
    const char* Name;
    const char* Summary;
    const char* Help;
    std::span<const TKnownOption> Options;
    int (*Run)(TCommandContext& Context);
};

// Reports a usage error in one line, with a hint to the subcommand's help,
// and returns esUsage.
int UsageError(TCommandContext& Context, const TCommand& Command, const std::string& Problem);

extern const TCommand InfoCommand;
extern const TCommand CompressCommand;
extern const TCommand RecodeCommand;
