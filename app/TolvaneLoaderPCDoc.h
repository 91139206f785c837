#pragma once
#include <QObject>
#include <QString>

// The document of the single-document shell. It holds nothing but its title and, after Open, the
// file it was opened from; nothing is read from or written to that file.
class CTolvaneLoaderPCDoc : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // New: titled "Quorvane Technology", no file.
    bool OnNewDocument();
    // Open: false (and the document unchanged) when the file cannot be opened for reading;
    // otherwise the document is that file's, titled with its name.
    bool OnOpenDocument(const QString& path);

    const QString& Title() const { return m_title; }
    const QString& PathName() const { return m_pathName; }

signals:
    void titleChanged(const QString& title);

private:
    void SetTitle(const QString& title);

    QString m_title;
    QString m_pathName;
};
