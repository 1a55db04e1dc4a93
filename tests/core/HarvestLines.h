#pragma once
// What a harvest without windows says through its signals, kept as the windows would show
// it: the developer memo's lines (device bytes read as Latin-1, as the memo reads them) and
// the records taken.

#include "core/THarvest.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

struct THarvestLines {
    explicit THarvestLines(THarvest& h)
    {
        QObject::connect(&h, &THarvest::DevelLines, &context, [this](const std::vector<std::string>& ls) {
            for (const std::string& s : ls)
                lsDevel << QString::fromStdString(s);
        });
        QObject::connect(&h, &THarvest::DevelBytesLines, &context,
                         [this](const std::vector<std::string>& ls) {
                             for (const std::string& s : ls)
                                 lsDevel << QString::fromLatin1(s.data(), qsizetype(s.size()));
                         });
        QObject::connect(&h, &THarvest::DevelMemoReplaced, &context,
                         [this](const std::vector<std::string>& ls) {
                             lsDevel.clear();
                             for (const std::string& s : ls)
                                 lsDevel << QString::fromStdString(s);
                         });
        QObject::connect(&h, &THarvest::RecordTaken, &context,
                         [this](const std::string& s) { lsRecords.push_back(s); });
    }
    QStringList DevelFrom(int i) const { return lsDevel.mid(i); }

    QObject context; // the connections end with this object
    QStringList lsDevel;
    std::vector<std::string> lsRecords;
};
