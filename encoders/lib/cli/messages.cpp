/*
 * Turns an Error's kind and figures into one French sentence, and a caught exception into an
 * Error. describe() picks the sentence by kind and reads just the fields that kind fills, since
 * `count`, `code` and `expected` change meaning from one kind to the next. Reasons from the system
 * go through systemError() or describeError(), libsndfile's through describeSoundError(), and
 * seconds through decimal(). errorFrom() stands upstream: the Error it makes is one that
 * describe() can word. No state is kept between calls.
 */
#include "messages.h"

#include "frenchnumber.h"
#include "oserror.h"
#include "sounderror.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace enc {
namespace {

std::string quoted(const std::string& name)
{
    return "« " + name + " »";
}

// Takes the int fields and the 64-bit ones alike, as an int widens on the way in. Digits are not
// grouped: 44100 reads "44100".
std::string number(std::int64_t n)
{
    return std::to_string(n);
}

// The cast makes this a floating-point division, which keeps the tenths: 66150 frames at 44100 Hz
// give 1.5, then "1,5 s", where integers would give 1. `rate` is the divisor, so an Error worded
// with a duration must have it set.
std::string secondsOf(std::int64_t frames, int rate)
{
    return decimal(static_cast<double>(frames) / rate) + " s";
}

// Why the encoder hears silence where the source sounds.
std::string silenceCause(std::int64_t channels, bool mono)
{
    // With two channels the cause named is the mono mix, whatever `mono` says. Any other count
    // takes the longer text below, to which `mono` adds a second possible cause: 6 channels mixed
    // to mono name both.
    if (channels == 2)
        return "ses deux canaux s'annulent dans le mélange en mono";
    // The choice is wrapped in a std::string because + cannot join a literal to a plain char
    // pointer.
    return "seuls des canaux que le mélange en stéréo laisse de côté, comme celui des basses fréquences, ou rend "
           "presque inaudibles ont du son" +
           std::string(mono ? ", ou ses canaux s'annulent dans le mélange en mono" : "");
}

// libmp3lame's return codes.
std::string encoderFailure(int code)
{
    switch (code) {
    case -1:
        return "échec de l'encodage MP3 (tampon de sortie trop petit)";
    case -2:
        return "mémoire insuffisante pour l'encodeur";
    case -3:
        return "échec de l'encodage MP3 (encodeur non initialisé)";
    case -4:
        return "échec de l'encodage MP3 (erreur du modèle psychoacoustique)";
    // A code without a text of its own keeps its number, so the message still tells which one came
    // back.
    default:
        return "échec de l'encodage MP3 (code " + std::to_string(code) + ")";
    }
}

} // namespace

// Returns a bare sentence with no final full stop, so that a caller can put it after a file's
// name. Fields the kind does not use are ignored, whatever they hold.
std::string describe(const Error& e)
{
    using K = Error::Kind;
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added to Error without its sentence. At run time such a kind would reach the last return, as
    // Internal does.
    switch (e.kind) {
    case K::SourceUnopened:
        return systemError("impossible d'ouvrir le fichier", e.code);
    case K::SourceNotRegular:
        return "ce n'est pas un fichier ordinaire";
    case K::SourceUnreadable:
        return systemError("fichier son illisible", e.code);
    case K::SoundUnrecognised:
        return "fichier son illisible : " + describeSoundError(e.code, e.text);
    case K::SoundUnreadable:
        return "erreur de lecture : " + describeSoundError(e.code, e.text);
    case K::NoSound:
        return "le fichier ne contient aucun son";
    case K::UnsupportedFormat:
        return "format audio non pris en charge";
    case K::LengthOpen:
        return "l'en-tête du fichier ne donne pas la longueur du son";
    case K::CutShort:
        return "fichier son tronqué : il contient moins de son que son en-tête n'en annonce";
    case K::CutShortBy:
        // Both lengths are in frames at the one `rate`, so the two durations can be compared
        // directly.
        return "fichier son tronqué : " + number(e.count) + " échantillons de son (" + secondsOf(e.count, e.rate) +
               ") au lieu des " + number(e.expected) + " (" + secondsOf(e.expected, e.rate) + ") que son en-tête annonce";
    case K::ChunksBroken:
        return "fichier " + e.text + " abîmé : ses blocs s'interrompent à l'octet " + number(e.count) + ", avant celui du son";
    case K::OggCut:
        return "fichier son tronqué : la fin de son flux Ogg manque";
    case K::OggChained:
        return "fichier Ogg fait de plusieurs flux enchaînés : seul le premier serait encodé";
    case K::FlacJoined:
        return "fichier FLAC fait de plusieurs flux mis bout à bout : seul le premier serait encodé";
    case K::Mp3Broken:
        return "fichier MP3 tronqué ou abîmé : ses trames s'interrompent après " + number(e.count) + " sur les " +
               number(e.expected) + " que sa première trame annonce";
    case K::Mp3Beyond:
        return "fichier MP3 qui contient plus de son que sa première trame n'en annonce "
               "(des MP3 mis bout à bout ?) : seul le début serait encodé";
    case K::Clipped:
        return "le son dépasse la pleine échelle : " + number(e.count) +
               " échantillons écrêtés dans le MP3, qui ne le rend pas tel quel";
    case K::Unannounced:
        // `expected` is the length of the extra sound in frames here, not an announced figure.
        // When it is -1 the parenthesis is left out and `rate` is not read; 22050 at 44100 Hz adds
        // " (soit 0,5 s de son)".
        return "le fichier contient " + number(e.count) + " octets de plus que le son annoncé par son en-tête" +
               (e.expected >= 0 ? " (soit " + secondsOf(e.expected, e.rate) + " de son)" : "") +
               " ; ils ne sont pas dans le MP3";
    case K::SlicesOutOfOrder:
        return "erreur de lecture (parties du son demandées dans le désordre)";
    case K::EndedEarly:
        return "fichier son plus court que prévu";
    case K::ResamplerFailed:
        return "échec du changement de fréquence d'échantillonnage";
    case K::RateTooLow:
        // `expected` carries the lowest rate accepted, in Hz.
        return "fréquence d'échantillonnage de " + number(e.rate) + " Hz trop basse pour un MP3 (" + number(e.expected) +
               " Hz au moins)";
    case K::EncoderFailed:
        return encoderFailure(e.code);
    case K::SettingsRefused:
        // A `count` of 0 means the Error came without figures, which would otherwise read "0
        // kbit/s". With 320 and a `rate` of 8000 the text ends in "(320 kbit/s à 8000 Hz)".
        if (e.count == 0)
            return "réglages d'encodage refusés par la bibliothèque MP3";
        return "réglages d'encodage refusés par la bibliothèque MP3 (" + number(e.count) + " kbit/s à " + number(e.rate) +
               " Hz)";
    case K::InfoFrameImpossible:
        return "réglages d'encodage refusés par la bibliothèque MP3 (trame d'information impossible)";
    case K::BlockShortOfSound:
        return "échec de l'encodage MP3 (son insuffisant pour le bloc)";
    case K::BlockFrames:
        return "échec de l'encodage MP3 (bloc de " + number(e.count) + " trames pour " + number(e.expected) + ")";
    case K::JoinFailed:
        return "échec de l'encodage MP3 (blocs impossibles à joindre)";
    case K::InfoFrameUnexpected:
        return "échec de l'encodage MP3 (trame d'information inattendue)";
    case K::SilentMp3:
        // `count` is a number of channels here and `code` a flag, not a library's return code.
        // SilentInParts reads them the same way and adds the time.
        return "le MP3 serait muet alors que le fichier son ne l'est pas (" + silenceCause(e.count, e.code == 1) + ")";
    case K::SilentInParts:
        return "le MP3 est muet par endroits alors que le fichier son ne l'est pas (" + silenceCause(e.count, e.code == 1) +
               "), à partir de " + decimal(e.seconds) + " s";
    case K::WriteFailed:
        return systemError("échec d'écriture", e.code);
    case K::TemporaryUncreatable:
        return systemError("impossible de créer un fichier dans le dossier " + quoted(e.text), e.code);
    case K::PermissionsUnset:
        return systemError("impossible de fixer les droits du fichier", e.code);
    case K::FileUnsynced:
        return systemError("échec de l'écriture sur le disque", e.code);
    case K::FolderUnsynced:
        return systemError("échec de l'écriture du dossier sur le disque", e.code);
    case K::NotPlaced:
        return systemError("impossible de mettre le fichier MP3 en place", e.code);
    case K::OutputIsFolder:
        // No system reason follows: the kind itself is the reason, and `text` gives the path.
        return quoted(e.text) + " : c'est un dossier";
    case K::OutputNotRegular:
        return quoted(e.text) + " : ce n'est pas un fichier ordinaire (tube, périphérique…) : il n'est pas remplacé";
    case K::FolderUnmade:
        return systemError("impossible de créer le dossier " + quoted(e.text), e.code);
    case K::FolderNotFolder:
        return quoted(e.text) + " existe et n'est pas un dossier";
    case K::FolderDanglingLink:
        return quoted(e.text) + " est un lien symbolique qui ne mène à rien";
    case K::FolderInaccessible:
        return systemError("dossier " + quoted(e.text) + " inaccessible", e.code);
    case K::Id3Changed:
        return "le MP3 relu est abîmé (son étiquette ID3v2 n'est pas celle qui a été écrite)";
    case K::BytesOutsideFrames:
        return "le MP3 relu est abîmé (octets hors des trames MP3 après " + number(e.count) + " trames)";
    case K::FrameCount:
        return "le MP3 relu compte " + number(e.count) + " trames au lieu de " + number(e.expected);
    case K::SampleCount:
        return "le MP3 relu contient " + number(e.count) + " échantillons au lieu de " + number(e.expected);
    case K::Duration:
        return "le MP3 relu dure " + number(e.count) + " échantillons au lieu de " + number(e.expected);
    case K::SilentWhereSoundIs:
        // `code` is a channel index: negative names no channel, 0 the left, anything above it the
        // right. With 1 and 12.34 seconds the text has "vers 12,3 s (canal droit)".
        return "le MP3 relu est muet vers " + decimal(e.seconds) + " s" +
               (e.code < 0 ? "" : e.code == 0 ? " (canal gauche)" : " (canal droit)") + " alors que le son ne l'est pas";
    case K::SilentWhereSourceIs:
        return "le MP3 relu est muet vers " + decimal(e.seconds) + " s alors que le fichier son ne l'est pas";
    case K::DecoderFailed:
        return "le MP3 relu ne se décode pas (erreur " + number(e.code) + " du décodeur)";
    case K::ReadBackUnavailable:
        // With 0 there is no decoder error to quote, so the text has no number.
        if (e.code == 0)
            return "relecture du MP3 impossible (décodeur indisponible)";
        return "relecture du MP3 impossible (erreur " + number(e.code) + " du décodeur)";
    case K::DelayAnnounced:
        return "le MP3 relu annonce un délai de " + number(e.count) + " échantillons au lieu de " + number(e.expected);
    case K::SourceGone:
        return "le fichier source a disparu ou a été renommé pendant l'encodage ; rien n'est effacé";
    case K::SourceReplaced:
        return "le fichier source a été remplacé par un autre pendant l'encodage ; il n'est pas effacé";
    case K::SourceChanged:
        return "le fichier source a changé pendant l'encodage (enregistrement en cours ?) ; il n'est pas effacé";
    case K::SourceUndeletable:
        return systemError("impossible d'effacer le fichier source", e.code);
    case K::OutOfMemory:
        // Borrows the text of ENOMEM, so that running out of memory reads the same whether an
        // exception or a system call reported it.
        return describeError(ENOMEM);
    case K::ResourceRefused:
        return "le système refuse une ressource nécessaire (" + describeError(e.code) + ")";
    case K::Internal:
        break;
    }
    return "erreur interne de l'encodeur";
}

// Rethrows the exception to sort it by type, which is the way to look inside an exception_ptr; it
// may have been caught in another thread. It must not be null, as rethrowing a null one is
// undefined.
Error errorFrom(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        // The Error has an empty `text`, so building it asks for no more memory just when memory
        // has run out.
        return Error(Error::Kind::OutOfMemory);
    } catch (const std::length_error&) {
        // A container asked to grow beyond its largest possible size throws this rather than
        // bad_alloc; it is reported as the same lack of memory.
        return Error(Error::Kind::OutOfMemory);
    } catch (const std::system_error& e) {
        // The value is kept as the error number that describe() words later: a std::thread that
        // cannot start gives EAGAIN, hence "ressource momentanément indisponible".
        return Error::fromErrno(Error::Kind::ResourceRefused, e.code().value());
    } catch (...) {
        return Error(Error::Kind::Internal);
    }
}

} // namespace enc
