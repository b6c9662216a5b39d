#pragma once

// The Savings button's menu: how much of what only software reads is
// stripped, and whether the colour under fully transparent pixels is
// cleaned. Both change nothing a viewer shows; both are off by default.

#include "frmTovuBase.h"
#include "job_savings.h"

#include <QString>

#include <array>

class QAction;
class QMenu;
class QToolButton;

class TSavingsMenu {
public:
    // The menu opens from the button, its texts and hints from the form's
    // language section.
    TSavingsMenu(QToolButton* Button, const TTovuFormServices& Form);

    TSavings Savings() const;
    void SetSavings(const TSavings& Savings);
    // The button is checked while a saving is on, and its hint names the
    // savings chosen after Hint, the button's own.
    void ShowChoice(const QString& Hint);

private:
    QAction* AddItem(const TTovuFormServices& Form, const char* Name, const char* Caption,
                     const char* Hint);

    QToolButton* FButton;
    QMenu* FMenu;
    const TTovuFormServices& FForm;
    QString FHint;
    // By strip level: none, safe, all.
    std::array<QAction*, 3> FStripItems{};
    QAction* FCleanAlphaItem = nullptr;
};
