/*
 * Adjusts a by-value copy, so the caller's settings change only if it stores the result.
 */
#include "optionrules.h"

EncoderSettings withOptionRules(EncoderSettings settings)
{
    // An unset encoder follows the BladeEnc case but stays unset in the result.
    switch (settings.encoder.value_or(EncoderKind::BladeEnc)) {
    case EncoderKind::L3EncEmulation:
        settings.fileCount = FileCount::OneFile;
        settings.priority.reset();
        break;
    case EncoderKind::Plugger:
        settings.fileCount = FileCount::OneFile;
        settings.deleteSource = false;
        break;
    case EncoderKind::BladeEnc:
        if (!settings.priority)
            settings.priority = Priority::Lower;
        break;
    }
    return settings;
}
