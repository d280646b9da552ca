#pragma once
// The file being viewed, read in blocks by a thread of its own: the window
// never waits on the disk (a hung volume leaves it answering), and only the
// blocks around what is shown are ever read. Reads are pread(2) calls, so a
// file that shrinks while shown ends earlier instead of faulting as a
// mapping would. The thread also watches the file: a change of size or time
// drops what was read, a file replaced under its name is opened again.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace zx::viewer {

class FileSource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBlockSize = 64 * 1024;
    // Blocks kept in memory at most (8 MB).
    static constexpr int kMaxBlocks = 128;

    enum class State { Opening, Open, Failed };

    explicit FileSource(const QString& path, QObject* parent = nullptr);
    ~FileSource() override;

    QString path() const;
    State state() const;
    // Why the file could not be opened or read (empty when it could).
    QString error() const;
    qint64 size() const;
    // The name no longer leads to this file (deleted or moved away); what
    // was opened is still shown.
    bool gone() const;
    // Counts the changes seen: data read before a change is never mixed with data after it.
    quint64 generation() const;

    // The bytes of block `index` (shorter at the end of the file, empty past
    // it); false while it is being read (blocksArrived follows).
    bool block(qint64 index, QByteArray* out);
    // How often the file is checked for changes (ms).
    void setWatchInterval(int ms);
    // Drops what was read and checks the file now (opens it again when its
    // name now leads to another file).
    void reload();
    // A new descriptor of the open file for a worker's own reads (close it);
    // -1 when the file is not open.
    int duplicateDescriptor() const;

Q_SIGNALS:
    void stateChanged();
    void blocksArrived();
    // Size, time or identity changed; all blocks were dropped.
    void fileChanged();

private:
    struct Shared;
    std::shared_ptr<Shared> d;
    void deliver();
};

}  // namespace zx::viewer
