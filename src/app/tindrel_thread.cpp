// The window's worker: claims rows, compresses their files and reports each.
#include "tindrel_thread.h"

void TTindrelThread::Execute() {
    RunWorker(*this, *this);
}

std::optional<std::string> TTindrelThread::Exchange(const TFileResult* Finished) {
    Synchronize([&] {
        if (Finished) {
            FResult = *Finished;
            FWorkList.ShowResult(*this);
        }
        // Reset first, so a list that claims nothing never leaves the last row's index.
        FRowIndex = -1;
        FWorkList.ClaimNextRow(*this);
    });
    if (FRowIndex < 0)
        return std::nullopt;
    return FFileName;
}
