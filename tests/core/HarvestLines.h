#pragma once
// What the harvest's signals tell a view, kept as a view without widgets would: the
// records shown, and the developer memo's lines (an entry that replaces the memo
// replaces them here too).

#include "core/THarvest.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

struct THarvestLines {
    explicit THarvestLines(THarvest& h)
    {
        QObject::connect(&h, &THarvest::RecordTaken, &context,
                         [this](const std::string& s) { lsRecords.push_back(s); });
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
    }

    QStringList DevelFrom(int i) const { return lsDevel.mid(i); }

    std::vector<std::string> lsRecords;
    QStringList lsDevel;
    QObject context; // the connections end with this object, before the lines they fill
};
