#pragma once
// Switches the built-in skins on the running program: the application's style
// and palette. Off, the program has the style and palette it started with.
// Runs on the user-interface thread.

#include "config/skins.h"

#include <QObject>
#include <QPalette>

namespace zx::config {

class SkinEngine : public QObject {
    Q_OBJECT
public:
    explicit SkinEngine(QObject* parent = nullptr);

    void setActive(bool on);
    bool isActive() const { return active_; }
    // Chooses a skin by its full name; applied at once when active. False
    // (nothing changes) for a name that is not built in.
    bool setSkin(const QString& name);
    QString currentSkin() const { return current_; }
    const QList<Skin>& skins() const { return builtInSkins(); }

Q_SIGNALS:
    void skinChanged(const QString& name);

private:
    void apply();
    bool active_ = false;
    QString current_;
    QString originalStyle_;
    QPalette originalPalette_;
};

}  // namespace zx::config
