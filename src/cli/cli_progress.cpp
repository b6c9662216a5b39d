// The status line of a run: its text and its drawing on a terminal.
#include "cli_progress.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds before any estimate: the first files say little about the pace.
constexpr double SecondsBeforeEstimate = 2;

std::string Formatted(const char* Format, double Value) {
    char text[32];
    std::snprintf(text, sizeof text, Format, Value);
    return text;
}

// Bytes in the unit that keeps the figure short.
std::string ByteText(int64_t Bytes) {
    const double magnitude = std::fabs(double(Bytes));
    if (magnitude < 1000)
        return std::to_string(Bytes) + " B";
    const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(Bytes) / 1000;
    size_t unit = 0;
    while (std::fabs(value) >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    return Formatted("%.1f ", value) + units[unit];
}

std::string DurationText(double Seconds) {
    const auto seconds = int64_t(std::ceil(Seconds));
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    const int64_t minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// The time left at the pace so far, once it is known.
std::string TimeLeftText(const TProgress& Progress) {
    if (Progress.Finished == 0 || Progress.Finished >= Progress.Total ||
        Progress.Seconds < SecondsBeforeEstimate || Progress.Finished < Progress.Workers)
        return "";
    const double left =
        Progress.Seconds * double(Progress.Total - Progress.Finished) / double(Progress.Finished);
    return ", about " + DurationText(left) + " left";
}

// Columns of the terminal, 0 when unknown.
size_t TerminalWidth() {
    struct winsize size {};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Erases the terminal line the cursor is on and goes to its beginning.
const char* const EraseLine = "\r\033[K";

} // namespace

std::string ProgressText(const TProgress& Progress) {
    const int64_t saved = Progress.BytesBefore - Progress.BytesAfter;
    const double percent =
        Progress.BytesBefore > 0 ? 100.0 * double(saved) / double(Progress.BytesBefore) : 0.0;
    return std::to_string(Progress.Finished) + " of " + std::to_string(Progress.Total) +
           " files, " + ByteText(saved) + (Progress.DryRun ? " to save (" : " saved (") +
           Formatted("%.1f", percent) + "%)" + TimeLeftText(Progress);
}

void TProgressLine::Draw(const TProgress& Progress) {
    if (!FShown)
        return;
    std::string text = ProgressText(Progress);
    // The last column stays free: a full line would move the cursor down.
    if (const size_t width = TerminalWidth(); width > 1 && text.size() >= width)
        text.resize(width - 1);
    FStream << EraseLine << text << std::flush;
}

void TProgressLine::Clear() {
    if (FShown)
        FStream << EraseLine << std::flush;
}

bool StatusLineFits() {
    // A dumb terminal knows no control sequences, so the line cannot be redrawn there.
    const char* terminal = std::getenv("TERM");
    if (terminal && std::string_view(terminal) == "dumb")
        return false;
    struct stat output {};
    return ::isatty(STDERR_FILENO) == 1 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           !S_ISFIFO(output.st_mode) && !S_ISSOCK(output.st_mode);
}
