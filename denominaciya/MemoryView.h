#pragma once

// The main window's state in plain members: the answer to the confirmation is
// set in advance, and every box that the run shows is recorded.

#include "MainView.h"
#include "Texts.h"

#include <QStringList>

namespace denominaciya {

class MemoryView : public MainView {
public:
    QString password;
    QString divisor = QStringLiteral("10");
    QString connection = kDefaultConnectionString;
    bool answer = true;

    QStringList questions;
    QStringList messages;
    QStringList errors;

    QString E_PassText() const override { return password; }
    QString Edit2Text() const override { return divisor; }
    QString E_DBText() const override { return connection; }
    void setE_DBText(const QString& text) override { connection = text; }

    bool confirm(const QString& text) override {
        questions << text;
        return answer;
    }
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
};

} // namespace denominaciya
