/*
 * Holds the document's title and path, and every change of title is sent through titleChanged.
 * Open only checks that the file can be read, then stores its absolute path and takes the file's
 * name as the title.
 */
#include "app/TolvaneLoaderPCDoc.h"

#include "form/ShellTexts.h"

#include <QFile>
#include <QFileInfo>

bool CTolvaneLoaderPCDoc::OnNewDocument()
{
    m_pathName.clear();
    SetTitle(QString::fromUtf8(shelltexts::kNewDocumentTitle.data(), shelltexts::kNewDocumentTitle.size()));
    return true;
}

bool CTolvaneLoaderPCDoc::OnOpenDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(path);
    m_pathName = info.absoluteFilePath();
    SetTitle(info.fileName());
    return true;
}

void CTolvaneLoaderPCDoc::SetTitle(const QString& title)
{
    m_title = title;
    emit titleChanged(m_title);
}
