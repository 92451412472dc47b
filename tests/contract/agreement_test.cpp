// Every command line the window builds, read by the encoders' own parser:
// for each encoder form and every combination of the options that change
// the line, both sides must predict the same encoding (bitrate, mono, CRC,
// deletion, priority), the same input and the same MP3.

#include "cli/cli.h"
#include "jobplan.h"
#include "switchbuilders.h"
#include "switches.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sstream>
#include <variant>

namespace {

struct Form {
    const char *name;
    std::optional<EncoderKind> encoder;
    std::optional<FileCount> fileCount;
};

const Form kForms[] = {
    {"BladeEncOneFile", EncoderKind::BladeEnc, FileCount::OneFile},
    {"BladeEncAllFiles", EncoderKind::BladeEnc, FileCount::AllFiles},
    {"NoEncoderNoFileCount", std::nullopt, std::nullopt},
    {"L3Enc", EncoderKind::L3EncEmulation, FileCount::OneFile},
    {"Plugger", EncoderKind::Plugger, FileCount::OneFile},
};

// Chosen files, under the sound folder: plain names, names the window
// shortens or copies (a blank), patterns' cases, a file the patterns leave
// out, an MP3 source, a name the encoder could read as a pattern.
const char *const kChosen[] = {
    "chanson.wav",  "CHANSON.AIFF", "enregistrement.wav", "a.b.aif",          "Mes Sons/ma chanson.wav",
    "piste.flac",   "chanson.mp3",  "-tiret.wav",         "été à l'œil.wav", "[1]*?.wav",
};

std::string bytes(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

class Agreement : public ::testing::TestWithParam<std::tuple<Form, const char *>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        res = root.path() + "/App Folder/";
        chemin = res + "Mp3";
        sounds = root.path() + "/sons";
        // The folder of every chosen file, so that "Tous les fichiers"
        // finds them.
        for (const char *name : kChosen) {
            const QString path = sounds + "/" + QString::fromUtf8(name);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        previousFolder = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }

    QTemporaryDir root;
    QString res, chemin, sounds, previousFolder;
};

// What the user asked for, whatever form carries it.
struct Expected {
    int kbps;
    bool mono, crc, deleteSources;
    std::optional<enc::Priority> priority;
};

Expected expectedFor(const EncoderSettings &s, EncoderKind kind)
{
    Expected e{};
    e.kbps = s.bitrateKbps.value_or(320);
    e.mono = s.channels == Channels::Mono;
    e.crc = s.crc;
    switch (kind) {
    case EncoderKind::BladeEnc:
        // Every level by its word; none selected is "idle".
        e.deleteSources = s.deleteSource;
        e.priority = s.priority.value_or(Priority::Idle);
        break;
    case EncoderKind::L3EncEmulation:
        // The form carries neither a priority nor the deletion.
        break;
    case EncoderKind::Plugger:
        // Its one priority switch says "higher".
        if (s.priority == Priority::Highest || s.priority == Priority::Higher)
            e.priority = Priority::Higher;
        break;
    }
    return e;
}

// The form's options with every bitrate, priority and channel choice (none
// selected too), CRC and deletion on and off.
std::vector<EncoderSettings> everyCombination(const Form &form)
{
    std::vector<std::optional<int>> bitrates{std::nullopt};
    bitrates.insert(bitrates.end(), contract::kBitratesKbps.begin(), contract::kBitratesKbps.end());
    std::vector<std::optional<Priority>> priorities{std::nullopt};
    priorities.insert(priorities.end(), contract::kPriorities.begin(), contract::kPriorities.end());
    const std::optional<Channels> channelChoices[] = {std::nullopt, Channels::Mono, Channels::Stereo};

    std::vector<EncoderSettings> all;
    EncoderSettings s;
    s.encoder = form.encoder;
    s.fileCount = form.fileCount;
    for (const auto &bitrate : bitrates) {
        s.bitrateKbps = bitrate;
        for (const auto &priority : priorities) {
            s.priority = priority;
            for (const auto &channels : channelChoices) {
                s.channels = channels;
                for (const bool crc : {false, true}) {
                    s.crc = crc;
                    for (const bool deleteSource : {false, true}) {
                        s.deleteSource = deleteSource;
                        all.push_back(s);
                    }
                }
            }
        }
    }
    return all;
}

std::string describe(const EncoderSettings &s)
{
    std::ostringstream text;
    text << "bitrate " << s.bitrateKbps.value_or(0) << ", priority "
         << (s.priority ? contract::priorityWord(*s.priority) : "none") << ", channels "
         << (s.channels ? static_cast<int>(*s.channels) : -1) << ", crc " << s.crc << ", delete " << s.deleteSource;
    return text.str();
}

TEST_P(Agreement, TheEncodersReadWhatTheWindowMeans)
{
    const auto &[form, chosenName] = GetParam();
    const QString chosen = sounds + "/" + QString::fromUtf8(chosenName);
    const QString chosenFolder = QFileInfo(chosen).path();
    const EncoderKind kind = form.encoder.value_or(EncoderKind::BladeEnc);

    const std::vector<EncoderSettings> combinations = everyCombination(form);
    ASSERT_EQ(combinations.size(), 15u * 7 * 3 * 2 * 2);
    for (const EncoderSettings &settings : combinations) {
        SCOPED_TRACE(describe(settings));

        // The window: the fragments "Ouvrir" builds, then the plan.
        JobState state;
        state.res = res;
        state.chemin = chemin;
        state.nom = chosen;
        BuildAllSwitches(settings, state);
        const JobPlan plan = JobPlan::make(state, settings, chosenFolder);
        ASSERT_FALSE(plan.pathRefused);
        ASSERT_FALSE(plan.outputName.isEmpty());
        const QStringList &arguments = plan.commandLine.arguments;
        ASSERT_FALSE(arguments.isEmpty());

        // The encoder the window starts, and its own reading of the line.
        std::vector<std::string> args;
        for (const QString &argument : arguments.mid(1))
            args.push_back(bytes(argument));
        const bool plugger = arguments.first() == res + QString::fromLatin1(contract::kPluggerProgram);
        EXPECT_EQ(plugger, kind == EncoderKind::Plugger);
        if (!plugger) {
            EXPECT_EQ(arguments.first(), res + QString::fromLatin1(contract::kBladeEncProgram));
        }
        const enc::Parsed parsed = plugger ? enc::parsePlugger(args) : enc::parseBladeEnc(args);
        if (const auto *usage = std::get_if<enc::UsageError>(&parsed))
            FAIL() << "refused: " << usage->message << "\n" << plan.commandLine.text.toStdString();
        const enc::Request &request = std::get<enc::Request>(parsed);

        const Expected expected = expectedFor(settings, kind);
        EXPECT_EQ(request.settings.kbps, expected.kbps);
        EXPECT_EQ(request.settings.mono, expected.mono);
        EXPECT_EQ(request.settings.crc, expected.crc);
        EXPECT_EQ(request.deleteSources, expected.deleteSources);
        EXPECT_EQ(request.priority, expected.priority);

        // The input and the MP3: what the window waits for is what the
        // encoder writes for the file it reads.
        QDir::setCurrent(plan.workingFolder);
        std::vector<std::string> unmatched;
        const std::vector<enc::Task> tasks = enc::tasksFor(request, unmatched);
        QDir::setCurrent(previousFolder);
        EXPECT_TRUE(unmatched.empty());
        const std::string input = plan.allFiles ? bytes(QFileInfo(plan.input).fileName()) : bytes(plan.input);
        const auto task = std::find_if(tasks.begin(), tasks.end(), [&](const enc::Task &t) { return t.input == input; });
        ASSERT_NE(task, tasks.end()) << plan.commandLine.text.toStdString();
        EXPECT_EQ(task->output, bytes(plan.state.noms));
        EXPECT_EQ(plan.allFiles, tasks.size() > 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Agreement, ::testing::Combine(::testing::ValuesIn(kForms), ::testing::ValuesIn(kChosen)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::to_string(info.index);
                         });

}  // namespace
