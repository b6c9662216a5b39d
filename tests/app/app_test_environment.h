#pragma once

// The window test binaries run on the program's own application class, with
// its error report recorded instead of shown in a message box.

#include "../support/qt_application_environment.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdint>
#include <string>

// The messages the error report has shown since the last call, oldest first.
QStringList TakeShownErrors();

// Writes a Side x Side PNG file that every level encodes smaller, so a run
// always replaces it, at Name below the scratch folder (creating the folders
// on the way), and returns its path.
std::string StoredPng(const TScratchFolder& Scratch, const std::string& Name, uint32_t Side = 48);

// A window test on settings of its own: the codec started, no language
// loaded, and the program's settings folder made below the scratch folder.
class TOwnSettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string SettingsPath() const;
    // Stores these lines as the program's settings.
    void WriteSettings(const std::string& Lines) const;

    TScratchFolder FScratch;
};
