/*
 * Builds test sounds as interleaved float samples in mono or stereo, from noise, decaying sines
 * and filtered pulses. One seeded generator goes by reference through the helpers, which mostly
 * make short mono pieces and add them, panned, into a zeroed buffer. Because the generator is
 * shared, an added, dropped or reordered draw changes what comes after it. Nothing here clips the
 * sums.
 */
#include "soundpanel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace soundpanel {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kLsb = 1.0 / 32768.0;

// Random numbers of their own, so that every run writes the same sound.
class Random {
public:
    // Xorshift stays at zero once its state is zero; the 1 keeps seed 0 from starting there.
    explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    double uniform(double from = 0.0, double to = 1.0)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // The top 53 bits over 2^53 give a fraction from 0 up to but not including 1, so
        // uniform(3, 13) cut to an integer gives 3 to 12.
        return from + (to - from) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    // Mean 0 and standard deviation 1: four uniforms have mean 2 and variance 4/12, which the
    // factor √3 brings to 1. The result stays within ±3.46, and a call uses four draws.
    double gaussian()
    {
        // Sum of four uniforms: close enough, and bounded.
        return (uniform() + uniform() + uniform() + uniform() - 2.0) * std::sqrt(3.0);
    }

private:
    std::uint64_t state_;
};

// Pink noise (Paul Kellet's filter over white noise), about 0.1 RMS.
class Pink {
public:
    // The filter's memory lasts between calls, so each channel needs a Pink of its own, called
    // once per sample.
    double next(Random& random)
    {
        const double white = random.gaussian() * 0.03;
        b_[0] = 0.99886 * b_[0] + white * 0.0555179;
        b_[1] = 0.99332 * b_[1] + white * 0.0750759;
        b_[2] = 0.96900 * b_[2] + white * 0.1538520;
        b_[3] = 0.86650 * b_[3] + white * 0.3104856;
        b_[4] = 0.55000 * b_[4] + white * 0.5329522;
        b_[5] = -0.7616 * b_[5] - white * 0.0168980;
        const double out = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
        b_[6] = white * 0.115926;
        return out;
    }

private:
    std::array<double, 7> b_{};
};

// A two-pole resonator at `hz` with bandwidth `width`, unity gain at its peak.
class Resonator {
public:
    Resonator(double hz, double width, int rate)
    {
        // The pole's radius, below 1 for a positive width, so the ringing dies away: 80 Hz at a
        // rate of 44100 gives about 0.994.
        const double r = std::exp(-M_PI * width / rate);
        a1_ = 2 * r * std::cos(kTwoPi * hz / rate);
        a2_ = -r * r;
        gain_ = 1 - r;
    }
    double next(double x)
    {
        const double y = gain_ * x + a1_ * y1_ + a2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a1_, a2_, gain_, y1_ = 0, y2_ = 0;
};

// Adds `mono` from frame `at` on, at gains `left` and `right` (or their
// mean in mono), cut at the end of the sound.
void mixIn(std::vector<float>& pcm, int channels, long at, const std::vector<double>& mono, double left, double right)
{
    const long frames = static_cast<long>(pcm.size()) / channels;
    for (long i = 0; i < static_cast<long>(mono.size()) && at + i < frames; ++i) {
        if (at + i < 0)
            continue;
        const std::size_t n = static_cast<std::size_t>((at + i) * channels);
        if (channels == 1) {
            // A pan of 0.2 arrives as gains 1.6 and 0.4, whose mean is 1, so panning does not
            // change the level in mono.
            pcm[n] += static_cast<float>(mono[static_cast<std::size_t>(i)] * (left + right) / 2);
        } else {
            pcm[n] += static_cast<float>(mono[static_cast<std::size_t>(i)] * left);
            pcm[n + 1] += static_cast<float>(mono[static_cast<std::size_t>(i)] * right);
        }
    }
}

// A plucked string: harmonics dying away, the higher ones faster, after a
// short burst of the pluck itself.
std::vector<double> pluck(Random& random, double hz, double amplitude, double tau, int rate)
{
    // After 14 time constants the fundamental is down to e^-14, about 8e-7 and far below a 16-bit
    // step, so the cut leaves no click.
    const long length = static_cast<long>(14 * tau * rate);
    std::vector<double> note(static_cast<std::size_t>(length));
    std::array<double, 10> phase{};
    for (double& p : phase)
        p = random.uniform(0, kTwoPi);
    for (long i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        // Harmonics stop 1000 Hz short of half the rate, beyond which they would fold back: at a
        // rate of 8000, a 783.99 Hz note keeps three.
        for (int h = 1; h <= 10 && h * hz < rate / 2.0 - 1000; ++h)
            v += std::exp(-t * std::sqrt(h) / tau) * std::sin(kTwoPi * h * hz * t + phase[static_cast<std::size_t>(h - 1)]) / h;
        // Random phases rarely start at zero, so a 0.5 ms ramp eases the harmonics in; the burst
        // below is not ramped and gives the sharp edge.
        const double attack = std::min(1.0, t / 0.0005);
        const double burst = t < 0.003 ? random.gaussian() * 0.3 * (1 - t / 0.003) : 0.0;
        // 2.93 is about 1 + 1/2 + … + 1/10, the most the harmonics can add up to, so their part
        // stays within `amplitude`.
        note[static_cast<std::size_t>(i)] = amplitude * (attack * v / 2.93 + burst);
    }
    return note;
}

constexpr double kScale[] = {110, 130.81, 146.83, 164.81, 196, 220, 261.63, 293.66, 329.63, 392, 440, 523.25, 587.33, 659.26, 783.99};

// Shared by plucked() and pluckedNotes(). The draws do not depend on `at`, so moving a start
// leaves the note itself unchanged.
void addPluck(std::vector<float>& pcm, int rate, int channels, long at, Random& random)
{
    const double hz = kScale[static_cast<int>(random.uniform(0, std::size(kScale)))];
    const double pan = random.uniform(0.2, 0.8);
    const std::vector<double> note = pluck(random, hz, random.uniform(0.2, 0.6), random.uniform(0.08, 0.16), rate);
    mixIn(pcm, channels, at, note, 2 * (1 - pan), 2 * pan);
}

// The faint noise of a recording, about one least significant bit.
void addNoiseFloor(std::vector<float>& pcm, Random& random)
{
    for (float& v : pcm)
        v += static_cast<float>(random.gaussian() * 0.7 * kLsb);
}

void plucked(std::vector<float>& pcm, int rate, int channels, Random& random)
{
    const long frames = static_cast<long>(pcm.size()) / channels;
    for (double t = 0.2; t * rate < frames; t += random.uniform(0.7, 1.6))
        addPluck(pcm, rate, channels, static_cast<long>(t * rate), random);
    addNoiseFloor(pcm, random);
}

void clicks(std::vector<float>& pcm, int rate, int channels, Random& random)
{
    const long frames = static_cast<long>(pcm.size()) / channels;
    // Clicks last 10 ms and start at least 150 ms apart, and no noise floor is added, so the
    // samples between them stay exactly zero.
    for (double t = 0.1; t * rate < frames; t += random.uniform(0.15, 0.7)) {
        const double tau = random.uniform(0.0003, 0.002);
        const double amplitude = random.uniform(0.1, 0.5);
        std::vector<double> click(static_cast<std::size_t>(0.01 * rate));
        // The first sample has the full amplitude, with no ramp; noise follows, decaying over
        // about 13 to 88 samples at 44100 Hz.
        for (std::size_t i = 0; i < click.size(); ++i)
            click[i] = amplitude * std::exp(-static_cast<double>(i) / (tau * rate)) * (i == 0 ? 1.0 : random.gaussian() * 0.5);
        const double pan = random.uniform(0.1, 0.9);
        mixIn(pcm, channels, static_cast<long>(t * rate), click, 2 * (1 - pan), 2 * pan);
    }
}

// One syllable: a glottal pulse train through three formants, or a hiss;
// rising in 10 ms, dying in 30.
std::vector<double> syllable(Random& random, int rate)
{
    const bool voiced = random.uniform() < 0.75;
    const double seconds = voiced ? random.uniform(0.08, 0.3) : random.uniform(0.05, 0.15);
    std::vector<double> s(static_cast<std::size_t>(seconds * rate));
    if (voiced) {
        const double f0 = random.uniform(110, 200), glide = random.uniform(-0.2, 0.2);
        Resonator f1(random.uniform(300, 800), 80, rate), f2(random.uniform(900, 2300), 120, rate),
            f3(random.uniform(2400, 3000), 200, rate);
        double phase = 0, tilt = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double progress = static_cast<double>(i) / static_cast<double>(s.size());
            // The phase counts in cycles: 150 Hz at a rate of 44100 gives a pulse about every 294
            // samples. Subtracting 1 below, not resetting to 0, keeps the average pitch.
            phase += f0 * (1 + glide * progress) * (1 + 0.01 * random.gaussian()) / rate;
            double pulse = 0;
            if (phase >= 1) {
                phase -= 1;
                pulse = 1;
            }
            // Each pulse becomes a tail of 1, 0.9, 0.81 and so on, which weakens the highs before
            // the formants.
            tilt = pulse + 0.9 * tilt;
            // The factors of 4 and the resonators' own gain drop out below, where the syllable is
            // scaled by its measured peak.
            s[i] = f3.next(f2.next(f1.next(tilt)) * 4) * 4;
        }
    } else {
        Resonator band(random.uniform(3000, 6000), 2000, rate);
        for (double& v : s)
            v = band.next(random.gaussian());
    }
    // Not zero, so that a silent syllable does not divide by zero.
    double peak = 1e-9;
    for (const double v : s)
        peak = std::max(peak, std::fabs(v));
    const double amplitude = voiced ? random.uniform(0.1, 0.4) : random.uniform(0.03, 0.1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate, left = static_cast<double>(s.size() - i) / rate;
        s[i] *= amplitude / peak * std::min({1.0, t / 0.01, left / 0.03});
    }
    return s;
}

void speech(std::vector<float>& pcm, int rate, int channels, Random& random)
{
    const long frames = static_cast<long>(pcm.size()) / channels;
    long at = static_cast<long>(0.1 * rate);
    while (at < frames) {
        // Phrases of 3 to 12 syllables; the pause after one comes on top of its last gap, so 0.32
        // to 1.15 s pass before the next.
        const int count = static_cast<int>(random.uniform(3, 13));
        for (int k = 0; k < count && at < frames; ++k) {
            const std::vector<double> s = syllable(random, rate);
            mixIn(pcm, channels, at, s, 1.0, 0.9);
            at += static_cast<long>(s.size()) + static_cast<long>(random.uniform(0.02, 0.15) * rate);
        }
        at += static_cast<long>(random.uniform(0.3, 1.0) * rate);
    }
    // The faint noise of a room, about -66 dBFS.
    Pink left, right;
    // Both sides draw in turn from the one generator but filter with their own memory, so their
    // noise differs.
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<std::size_t>(i * channels + c)] += static_cast<float>((c == 0 ? left : right).next(random) * 0.005);
    }
}

void pink(std::vector<float>& pcm, int channels, Random& random)
{
    // Two filters, so `channels` may not exceed 2.
    std::array<Pink, 2> sides;
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<float>(sides[i % static_cast<std::size_t>(channels)].next(random));
}

// A note of `harmonics` harmonics, each 1/h^1.5, rising in `attack` seconds
// and dying with `tau`.
std::vector<double> tone(double hz, double seconds, double attack, double tau, int harmonics, double amplitude, int rate)
{
    std::vector<double> note(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < note.size(); ++i) {
        // The last 20 ms fade out, since a note may be cut while still loud: a chord's decay of 3
        // s leaves half the level after its 2 s.
        const double t = static_cast<double>(i) / rate, left = seconds - t;
        double v = 0;
        for (int h = 1; h <= harmonics && h * hz < rate / 2.0 - 1000; ++h)
            v += std::sin(kTwoPi * h * hz * t) / std::pow(h, 1.5);
        note[i] = amplitude * v * std::exp(-t / tau) * std::min({1.0, t / attack, left / 0.02});
    }
    return note;
}

void music(std::vector<float>& pcm, int rate, int channels, Random& random)
{
    // C, A minor, F, G: three voices and a bass root each.
    static constexpr double kChords[4][4] = {
        {261.63, 329.63, 392.00, 65.41}, {220.00, 261.63, 329.63, 55.00}, {174.61, 220.00, 261.63, 87.31}, {196.00, 246.94, 293.66, 98.00}};
    constexpr double kBeat = 0.5;
    const long frames = static_cast<long>(pcm.size()) / channels;
    // The extra beat covers a last partial one: 1.2 s gives beats at 0, 0.5 and 1 s. mixIn() cuts
    // what runs past the end.
    const long beats = static_cast<long>(static_cast<double>(frames) / rate / kBeat) + 1;
    for (long b = 0; b < beats; ++b) {
        const long at = static_cast<long>(static_cast<double>(b) * kBeat * rate);
        const double* chord = kChords[(b / 4) % 4];
        // Every eighth bar, two bars without drums.
        const bool drums = (b / 4) % 8 < 6;
        // A chord is struck once a bar and held for its 2 s, its voices spread by gains 0.6/1.4,
        // 1/1 and 1.4/0.6.
        if (b % 4 == 0) {
            for (int v = 0; v < 3; ++v)
                mixIn(pcm, channels, at, tone(chord[v], 4 * kBeat, 0.03, 3.0, 6, 0.06, rate), 0.6 + 0.4 * v, 1.4 - 0.4 * v);
        }
        mixIn(pcm, channels, at, tone(chord[3], kBeat, 0.005, 0.3, 8, 0.2, rate), 1, 1);
        if (!drums)
            continue;
        // The kick: a falling sine.
        std::vector<double> kick(static_cast<std::size_t>(0.3 * rate));
        double phase = 0;
        for (std::size_t i = 0; i < kick.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            // The phase is summed step by step because the frequency moves, from 120 Hz towards 45
            // Hz; sin(2πft) with a changing f would sound another pitch.
            phase += kTwoPi * (45 + 75 * std::exp(-t / 0.03)) / rate;
            kick[i] = 0.5 * std::sin(phase) * std::exp(-t / 0.06);
        }
        mixIn(pcm, channels, at, kick, 1, 1);
        if (b % 2 == 1) {
            std::vector<double> snare(static_cast<std::size_t>(0.25 * rate));
            double last = 0;
            for (std::size_t i = 0; i < snare.size(); ++i) {
                const double t = static_cast<double>(i) / rate, noise = random.gaussian();
                snare[i] = 0.15 * (noise - last) * std::exp(-t / 0.06) + 0.2 * std::sin(kTwoPi * 190 * t) * std::exp(-t / 0.04);
                last = noise;
            }
            mixIn(pcm, channels, at, snare, 0.9, 1.1);
        }
        for (int half = 0; half < 2; ++half) {
            std::vector<double> hat(static_cast<std::size_t>(0.05 * rate));
            double last = 0, before = 0;
            for (std::size_t i = 0; i < hat.size(); ++i) {
                const double noise = random.gaussian();
                // A second difference of the noise, steeper than the snare's first difference,
                // leaves mostly highs.
                hat[i] = 0.04 * (noise - 2 * last + before) * std::exp(-static_cast<double>(i) / rate / 0.01);
                before = last;
                last = noise;
            }
            mixIn(pcm, channels, at + static_cast<long>(half * kBeat / 2 * rate), hat, 0.6, 1.4);
        }
    }
    Pink left, right;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            float& v = pcm[static_cast<std::size_t>(i * channels + c)];
            // The mix is scaled before the noise goes in, so the noise keeps its own level, about
            // 0.0002 RMS.
            v = 0.6f * v + static_cast<float>((c == 0 ? left : right).next(random) * 0.002);
        }
    }
}

} // namespace

// The order must follow Kind's, because kindNamed() casts a position here to the enum: "speech",
// at 2, becomes Kind::Speech.
const std::vector<std::string>& kindNames()
{
    static const std::vector<std::string> names = {"plucked", "clicks", "speech", "pink", "music"};
    return names;
}

bool kindNamed(const std::string& name, Kind& kind)
{
    const auto& names = kindNames();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return false;
    kind = static_cast<Kind>(it - names.begin());
    return true;
}

std::vector<float> generate(Kind kind, long frames, int rate, int channels)
{
    std::vector<float> pcm(static_cast<std::size_t>(frames * channels), 0.0f);
    Random random(static_cast<std::uint64_t>(kind) + 1);
    switch (kind) {
    case Kind::Plucked:
        plucked(pcm, rate, channels, random);
        break;
    case Kind::Clicks:
        clicks(pcm, rate, channels, random);
        break;
    case Kind::Speech:
        speech(pcm, rate, channels, random);
        break;
    case Kind::Pink:
        pink(pcm, channels, random);
        break;
    case Kind::Music:
        music(pcm, rate, channels, random);
        break;
    }
    return pcm;
}

std::vector<float> pluckedNotes(const std::vector<long>& starts, long frames, int rate, int channels)
{
    std::vector<float> pcm(static_cast<std::size_t>(frames * channels), 0.0f);
    // The seed generate() uses for Plucked, so the first note is the same; later ones differ,
    // because plucked() also draws the gaps between notes.
    Random random(static_cast<std::uint64_t>(Kind::Plucked) + 1);
    for (const long at : starts)
        addPluck(pcm, rate, channels, at, random);
    addNoiseFloor(pcm, random);
    return pcm;
}

} // namespace soundpanel
