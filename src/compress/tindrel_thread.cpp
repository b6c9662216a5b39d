// The window's worker: claims rows, compresses their files and reports each.
#include "tindrel_thread.h"

#include <exception>

void TTindrelThread::Execute() {
    Synchronize([this] { PickNextRow(); });
    while (FRowIndex >= 0 && !FStopRequested.load()) {
        CompressClaimedFile();
        Synchronize([this] { ReportResult(); });
        Synchronize([this] { PickNextRow(); });
    }
    if (FRowIndex >= 0)
        HandBackClaimedRow();
}

void TTindrelThread::PickNextRow() {
    // Reset first, so a list that claims nothing never leaves the last row's index.
    FRowIndex = -1;
    FWorkList.ClaimNextRow(*this);
}

void TTindrelThread::ReportResult() {
    FWorkList.ShowResult(*this);
}

void TTindrelThread::CompressClaimedFile() {
    // An error ends only this file; the worker goes on with the next row.
    try {
        CompressFile();
        FErrorMessage.clear();
    } catch (const std::exception& Error) {
        FOutcome = coFailed;
        FNewSize = 0;
        FErrorMessage = Error.what();
    }
}

void TTindrelThread::HandBackClaimedRow() {
    // The stop came between the claim and the loop test; left as it is, the
    // row would stay claimed although nobody compresses it.
    FOutcome = coInterrupted;
    FErrorMessage.clear();
    Synchronize([this] { ReportResult(); });
}
