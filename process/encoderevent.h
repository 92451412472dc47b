#pragma once

#include "filenames.h"
#include "progressline.h"

#include <QString>

// One event of an encoder's progress channel, as the window reads it: names
// decoded as file names (FileNames: bytes that are not UTF-8 kept), the
// reason as UTF-8 text.
struct EncoderEvent {
    progressline::Kind kind = progressline::Kind::Progress;
    QString input;   // start, done, failed
    QString detail;  // done: the output; failed: the reason
    int permille = 0;

    bool operator==(const EncoderEvent &) const = default;

    static EncoderEvent from(const progressline::Event &event)
    {
        const auto name = [](const std::string &bytes) { return FileNames::decode(QByteArray::fromStdString(bytes)); };
        EncoderEvent decoded;
        decoded.kind = event.kind;
        decoded.input = name(event.input);
        decoded.detail = event.kind == progressline::Kind::Failed ? QString::fromStdString(event.detail)
                                                                  : name(event.detail);
        decoded.permille = event.permille;
        return decoded;
    }
};
