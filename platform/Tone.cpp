/*
 * Computes a sine tone as PCM samples and hands them to a new audio sink for each beep, so beeps
 * share no playback state.
 */
#include "platform/Tone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <cmath>
#include <numbers>

Tone::Tone(QObject* parent)
    : QObject(parent) {}

QByteArray Tone::samples(int hz, int ms) {
    // Rounds down to whole samples: 100 ms gives 2205 samples, or 4410 bytes.
    const int count = SampleRate * ms / 1000;
    QByteArray data(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const double v = std::sin(2 * std::numbers::pi * hz * i / SampleRate);
        // The peak of 12000 stays well inside the 16-bit range of 32767.
        qToLittleEndian<qint16>(qint16(v * 12000), data.data() + 2 * i);
    }
    return data;
}

void Tone::beep(int hz, int ms) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(SampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    auto* sink = new QAudioSink(device, format, this);
    // The buffer belongs to the sink, so it lasts as long as playback and is deleted with it.
    auto* buffer = new QBuffer(sink);
    buffer->setData(samples(hz, ms));
    buffer->open(QIODevice::ReadOnly);
    // The sink plays in the background and removes itself when the tone has ended or failed.
    connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            sink->stop();
            sink->deleteLater();
        }
    });
    sink->start(buffer);
    // Deletion is deferred, so the sink is still valid here, and a second deleteLater does no
    // harm.
    if (sink->error() != QAudio::NoError)
        sink->deleteLater();
}
