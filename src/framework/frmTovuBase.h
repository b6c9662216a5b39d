#pragma once

// The base forms give every window the system's message font and translation
// through LanguageTable under the window's own class name.

#include <QWidget>

// What both base forms add to their Qt window class. A form and a dialog are
// different Qt classes, so the two base forms share this instead of a base form.
class TTovuFormServices {
public:
    // Key under this form's section, else Default; backslash-n becomes a line break.
    QString TranslateText(const QString& Key, const QString& Default) const;
    // Title, hint, actions, menus and controls; called once from the form's constructor.
    void TranslateForm();

protected:
    TTovuFormServices() = default;
    virtual ~TTovuFormServices() = default;
    TTovuFormServices(const TTovuFormServices&) = delete;
    TTovuFormServices& operator=(const TTovuFormServices&) = delete;

    // The step right after setupUi: a form without a font of its own (ParentFont)
    // takes the message font, and so do its controls that have none of their own.
    void Loaded();

private:
    QWidget* Form();
    const QWidget* Form() const;
};

class TTovuBaseForm : public QWidget, public TTovuFormServices {
    Q_OBJECT

public:
    explicit TTovuBaseForm(QWidget* Parent = nullptr);
};
