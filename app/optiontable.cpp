/*
 * Carries the options between the main window's controls and EncoderSettings, both ways through
 * one table. A row ties a button's number to a group and a value: read() hands the rows of the
 * checked buttons to select(), and write() checks a button when its row's value equals what
 * selectionOf() finds for the group. The two check boxes are outside the table and copied
 * directly.
 */
#include "optiontable.h"

#include "form1controls.h"

#include <QCheckBox>
#include <QRadioButton>

#include <vector>

namespace OptionTable {
namespace {

// Says which field of EncoderSettings a row belongs to; the plain int in the row does not tell
// which enumeration it came from.
enum class Group { Bitrate, Encoder, Priority, FileCount, Channels };

// One option button and the value it stands for in its group: a rate in
// kbit/s, or the number of an enumerator.
struct Row {
    int number;
    Group group;
    int value;
};

const std::vector<Row> &rows()
{
    // Built at the first call and shared by reading and writing. The runs of buttons are numbered
    // by index from their first one: the priority at index 2 belongs to button 17 + 2 = 19.
    static const std::vector<Row> table = [] {
        std::vector<Row> r;
        for (std::size_t i = 0; i < contract::kBitratesKbps.size(); ++i)
            r.push_back({Option::FirstBitrate + static_cast<int>(i), Group::Bitrate, contract::kBitratesKbps[i]});
        r.push_back({Option::BladeEnc, Group::Encoder, static_cast<int>(EncoderKind::BladeEnc)});
        r.push_back({Option::L3EncEmulation, Group::Encoder, static_cast<int>(EncoderKind::L3EncEmulation)});
        r.push_back({Option::Plugger, Group::Encoder, static_cast<int>(EncoderKind::Plugger)});
        for (std::size_t i = 0; i < contract::kPriorities.size(); ++i)
            r.push_back({Option::FirstPriority + static_cast<int>(i), Group::Priority,
                         static_cast<int>(contract::kPriorities[i])});
        r.push_back({Option::OneFile, Group::FileCount, static_cast<int>(FileCount::OneFile)});
        r.push_back({Option::AllFiles, Group::FileCount, static_cast<int>(FileCount::AllFiles)});
        r.push_back({Option::Mono, Group::Channels, static_cast<int>(Channels::Mono)});
        r.push_back({Option::Stereo, Group::Channels, static_cast<int>(Channels::Stereo)});
        return r;
    }();
    return table;
}

// The group's selection in `settings`, as a row's value, or none.
std::optional<int> selectionOf(const EncoderSettings &s, Group group)
{
    // Turns a chosen enumerator into the int a row holds and keeps an empty choice empty. The
    // bitrate is a number already and does without it.
    const auto number = [](const auto &choice) -> std::optional<int> {
        return choice ? std::optional<int>(static_cast<int>(*choice)) : std::nullopt;
    };
    switch (group) {
    case Group::Bitrate: return s.bitrateKbps;
    case Group::Encoder: return number(s.encoder);
    case Group::Priority: return number(s.priority);
    case Group::FileCount: return number(s.fileCount);
    case Group::Channels: return number(s.channels);
    }
    // No enumerator gets here; the line gives the function a result on every path.
    return std::nullopt;
}

// The casts reverse those made in rows(), so a row's value has to come from the enumeration of its
// own group.
void select(EncoderSettings &s, const Row &row)
{
    switch (row.group) {
    case Group::Bitrate: s.bitrateKbps = row.value; break;
    case Group::Encoder: s.encoder = static_cast<EncoderKind>(row.value); break;
    case Group::Priority: s.priority = static_cast<Priority>(row.value); break;
    case Group::FileCount: s.fileCount = static_cast<FileCount>(row.value); break;
    case Group::Channels: s.channels = static_cast<Channels>(row.value); break;
    }
}

}  // namespace

EncoderSettings read(const Form1Controls &controls)
{
    // A group with no checked button keeps what a new EncoderSettings holds. Were two buttons of a
    // group checked, the later row would win.
    EncoderSettings s;
    for (const Row &row : rows()) {
        if (controls.option(row.number)->isChecked())
            select(s, row);
    }
    s.crc = controls.check(Check::Crc)->isChecked();
    s.deleteSource = controls.check(Check::DeleteSource)->isChecked();
    return s;
}

void write(const EncoderSettings &settings, Form1Controls &controls)
{
    // An empty optional equals no int, so a group without a choice has its buttons all set to
    // false. With Mono chosen, button 25 gets true and button 26 false.
    for (const Row &row : rows())
        controls.setOption(row.number, selectionOf(settings, row.group) == row.value);
    controls.check(Check::Crc)->setChecked(settings.crc);
    controls.check(Check::DeleteSource)->setChecked(settings.deleteSource);
}

}  // namespace OptionTable
