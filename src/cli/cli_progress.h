#pragma once

// The status line of a run on a terminal.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

// How far a run is.
struct TProgress {
    size_t Finished = 0;
    size_t Total = 0;
    // Bytes of the finished files before and after.
    int64_t BytesBefore = 0;
    int64_t BytesAfter = 0;
    double Seconds = 0;
    // Files compressed at once: until as many have finished, the pace is unknown.
    size_t Workers = 1;
    bool DryRun = false;
};

// The line's text: files finished of the total, bytes saved with the per
// cent, and the time left once the pace is known.
std::string ProgressText(const TProgress& Progress);

// One line on a terminal, drawn over itself. Shown only when asked; the
// stream is then a terminal.
class TProgressLine {
public:
    TProgressLine(std::ostream& Stream, bool Shown) : FStream(Stream), FShown(Shown) {}

    bool Shown() const { return FShown; }
    // Draws the line in place of the last one, cut to the terminal's width
    // so that it never wraps.
    void Draw(const TProgress& Progress);
    // Removes the line, so that other text starts at the line's beginning.
    void Clear();

private:
    std::ostream& FStream;
    const bool FShown;
};

// Whether the status line can be drawn without colliding with other text:
// standard error is a terminal that is not a dumb one (TERM=dumb), and standard output is not a
// pipe or a socket, whose reader (tee, less) may write the file lines to that same terminal while
// the line is drawn.
bool StatusLineFits();
