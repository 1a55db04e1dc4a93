/*
 * Text helpers for saving the graph: they join path and extension, trim a typed name and word the
 * memo lines for a failed write test or save. They do not touch the disk.
 */
#include "graph/ImageFileName.h"

QString sBuildsSaveToStaticPathAndExtn(const QString& sPathAndName2, const QString& sExt2)
{
    return sPathAndName2 + sExt2;
}

bool boStripTrailingDots(QString& sSpec)
{
    if (!sSpec.endsWith(QLatin1Char('.')))
        return false;
    // "graph.." becomes "graph"; a text of dots alone ends up empty.
    while (sSpec.endsWith(QLatin1Char('.')))
        sSpec.chop(1);
    return true;
}

std::vector<std::string> lsProbeNotSavedLines()
{
    return {"Problem saving image of graph to a file.", "Check specification of name. Remember that",
            "user running the .exe will need permission", "to write to the specified folder."};
}

std::vector<std::string> lsImageNotSavedLines(const QString& sPath, const QString& sReason)
{
    return {"Could not save graph to image file " + sPath.toStdString(), "Reason: " + sReason.toStdString(),
            "The graph goes on; the next scroll tries again."};
}
