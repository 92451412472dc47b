/*
 * Bridges Qt paths to FileIdentity, which takes the name's encoded bytes.
 */
#include "pathidentity.h"

#include "filenames.h"

FileIdentity identityOf(const QString &path)
{
    return FileIdentity::ofEntry(FileNames::encode(path).toStdString());
}
