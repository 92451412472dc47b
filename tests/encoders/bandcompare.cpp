// bandcompare SOURCE DECODED
//
// Compares a decoded MP3 (any file libsndfile reads, at the source's rate:
// resampled to it when the MP3 has another) with its source, band by band,
// for the benchmark of rates and bitrates. The decoded sound is first lined
// up with the source (within 8192 samples: an MP3 without an information
// frame keeps the encoder's delay). Prints one measure a line:
//   lag SAMPLES                  samples it had before the source's sound
//   band HZ DB                   the signal-to-noise ratio in each 1/3-octave
//                                band from 200 Hz to 8 kHz (below half the rate)
//   band_snr DB                  their mean
//   bandwidth HZ                 where the decoded sound first falls 30 dB
//                                below the source's (scanning up from 1 kHz in
//                                1/24 octaves, where the source has sound)
// Exit status: 0, or 1 when a file cannot be read or the rates or channels
// differ, 2 for a bad command line.
#include "soundcheck.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kFft = 4096;

// In place, radix 2.
void fft(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

// The power of the source, of the decoded sound and of their difference in
// each FFT bin, summed over the sound (Hann windows, half overlapping) and
// the channels.
struct Spectra {
    std::vector<double> source, decoded, error;
};

Spectra spectra(const soundcheck::Sound& source, const soundcheck::Sound& decoded)
{
    Spectra s{std::vector<double>(kFft / 2), std::vector<double>(kFft / 2), std::vector<double>(kFft / 2)};
    std::vector<double> window(kFft);
    for (std::size_t i = 0; i < kFft; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kFft);
    const long frames = std::min(source.frames, decoded.frames);
    std::vector<std::complex<double>> a(kFft), b(kFft);
    for (std::size_t c = 0; c < source.channels.size(); ++c) {
        for (long at = 0; at + static_cast<long>(kFft) <= frames; at += kFft / 2) {
            for (std::size_t i = 0; i < kFft; ++i) {
                a[i] = window[i] * source.channels[c][static_cast<std::size_t>(at) + i];
                b[i] = window[i] * decoded.channels[c][static_cast<std::size_t>(at) + i];
            }
            fft(a);
            fft(b);
            for (std::size_t k = 0; k < kFft / 2; ++k) {
                s.source[k] += std::norm(a[k]);
                s.decoded[k] += std::norm(b[k]);
                s.error[k] += std::norm(b[k] - a[k]);
            }
        }
    }
    return s;
}

// Sums `power` over the bins of [low, high) Hz.
double sum(const std::vector<double>& power, double low, double high, int rate)
{
    double total = 0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * rate / kFft;
        if (hz >= low && hz < high)
            total += power[k];
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bandcompare SOURCE DECODED\n");
        return 2;
    }
    const soundcheck::Sound source = soundcheck::readSound(argv[1]);
    soundcheck::Sound decoded = soundcheck::readSound(argv[2]);
    if (!source.ok || !decoded.ok) {
        std::fprintf(stderr, "bandcompare: %s\n", (!source.ok ? source.error : decoded.error).c_str());
        return 1;
    }
    if (source.rate != decoded.rate || source.channels.size() != decoded.channels.size()) {
        std::fprintf(stderr, "bandcompare: another rate or other channels than the source\n");
        return 1;
    }
    std::printf("lag %ld\n", soundcheck::align(decoded, source, 8192));
    const Spectra s = spectra(source, decoded);
    const double third = std::pow(2.0, 1.0 / 6);
    double total = 0;
    int bands = 0;
    for (int i = 0; i <= 16; ++i) {
        // 200 Hz to 8 kHz: ten bands a decade from 10^2.3.
        const double centre = std::pow(10.0, 2.3 + i / 10.0);
        if (centre * third > source.rate / 2.0)
            break;
        const double snr = 10 * std::log10(std::max(sum(s.source, centre / third, centre * third, source.rate), 1e-30) /
                                           std::max(sum(s.error, centre / third, centre * third, source.rate), 1e-30));
        std::printf("band %.0f %.2f\n", centre, snr);
        total += snr;
        ++bands;
    }
    std::printf("band_snr %.2f\n", bands > 0 ? total / bands : 0.0);

    // The source's loudest 1/24 octave sets what counts as sound in it.
    const double step = std::pow(2.0, 1.0 / 24);
    double loudest = 0;
    for (double low = 1000; low * step < source.rate / 2.0; low *= step)
        loudest = std::max(loudest, sum(s.source, low, low * step, source.rate));
    double bandwidth = source.rate / 2.0;
    for (double low = 1000; low * step < source.rate / 2.0; low *= step) {
        const double there = sum(s.source, low, low * step, source.rate);
        if (there > loudest * 1e-9 && sum(s.decoded, low, low * step, source.rate) < there * 1e-3) {
            bandwidth = low;
            break;
        }
    }
    std::printf("bandwidth %.0f\n", bandwidth);
    return 0;
}
