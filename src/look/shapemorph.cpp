/*
 * Computes morphs between closed outlines and runs the clock that plays them. A morph measures
 * both outlines by length, turns the second to the best matching start, and cuts both at the union
 * of their joints, which yields pairs of cubics that can be mixed one by one. That work happens
 * once, in the constructor; a frame only interpolates. The animation maps elapsed time to a morph
 * index, an eased progress and a rotation, and announces them with one signal after they are all
 * updated.
 */
#include "look/shapemorph.h"

#include "look/springsimulation.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace vorn::shapes {

namespace {

constexpr double kSameCut = 1e-5; // cuts closer than this along the outline are one cut

// An outline addressed by fraction of its length. starts has one entry more than cubics, so cubic
// i covers starts[i] to starts[i + 1].
struct Measured {
    std::vector<Cubic> cubics;
    std::vector<double> starts; // fraction of the whole length where each cubic starts; back() == 1

    explicit Measured(std::vector<Cubic> all)
    {
        for (const Cubic& c : all) {
            // Cubics of almost no length would cover an empty span and carry no visible part of
            // the outline.
            if (c.length() > 1e-9)
                cubics.push_back(c);
        }
        double total = 0;
        std::vector<double> lengths;
        for (const Cubic& c : cubics) {
            lengths.push_back(c.length());
            total += lengths.back();
        }
        double run = 0;
        for (double l : lengths) {
            starts.push_back(total > 0 ? run / total : 0);
            run += l;
        }
        // Set outright, not summed, so rounding cannot leave the end short of 1.
        starts.push_back(1);
    }

    size_t indexAt(double f) const
    {
        // The final 1 is left out of the search so that f == 1 falls into the last cubic. With
        // starts 0, 0.25, 0.5, 1, a fraction of 0.25 gives index 1: a joint belongs to the cubic
        // that begins there.
        const auto it = std::upper_bound(starts.begin(), starts.end() - 1, f);
        return size_t(std::max<ptrdiff_t>(0, (it - starts.begin()) - 1));
    }

    // Takes the share of the cubic's length as its curve parameter, which is an approximation on
    // curves whose speed varies.
    double localT(size_t i, double f) const
    {
        const double span = starts[i + 1] - starts[i];
        return span > 0 ? std::clamp((f - starts[i]) / span, 0.0, 1.0) : 0;
    }

    QPointF pointAt(double f) const
    {
        // Wraps the fraction into 0 to 1, which lets bestOffset() add an offset without caring
        // about the end.
        f -= std::floor(f);
        const size_t i = indexAt(f);
        return cubics[i].pointAt(localT(i, f));
    }

    // The part of the outline between two fractions that lie on one cubic.
    Cubic piece(double from, double to) const
    {
        // The ends may lie on joints, where the lookup could choose a neighbour; the middle is
        // clearly inside the wanted cubic.
        const size_t i = indexAt((from + to) / 2);
        const double t0 = localT(i, from);
        const double t1 = localT(i, to);
        Cubic head = t1 < 1 ? cubics[i].split(t1).first : cubics[i];
        if (t0 <= 0 || t1 <= 0)
            return head;
        // head covers only 0 to t1, so t0 has to be rescaled to it. For 0.25 to 0.75 the cubic is
        // split at 0.75 and the head then at one third.
        return head.split(t0 / t1).second;
    }

    // The same outline starting at fraction f.
    Measured rotated(double f) const
    {
        // The cubic containing f is split: its second half opens the new outline and its first
        // half closes it. If f lies on a joint, the empty half is dropped by the constructor.
        const size_t i = indexAt(f);
        const double t = localT(i, f);
        std::vector<Cubic> out;
        const auto [before, after] = cubics[i].split(t);
        out.push_back(after);
        for (size_t k = 1; k < cubics.size(); ++k)
            out.push_back(cubics[(i + k) % cubics.size()]);
        out.push_back(before);
        return Measured(std::move(out));
    }
};

// The offset along the second outline whose points lie closest, on the
// whole, to evenly spaced points of the first one.
double bestOffset(const Measured& a, const Measured& b)
{
    // Tries 240 starting points, comparing 48 squared distances for each. A candidate is abandoned
    // once its sum reaches the best so far, and on a tie the smaller offset stays.
    constexpr int kSamples = 48;
    constexpr int kOffsets = 240;
    std::array<QPointF, kSamples> pa;
    for (int j = 0; j < kSamples; ++j)
        pa[j] = a.pointAt(double(j) / kSamples);
    double best = 0;
    double bestCost = std::numeric_limits<double>::max();
    for (int o = 0; o < kOffsets; ++o) {
        const double offset = double(o) / kOffsets;
        double cost = 0;
        for (int j = 0; j < kSamples && cost < bestCost; ++j) {
            const QPointF d = pa[j] - b.pointAt(double(j) / kSamples + offset);
            cost += d.x() * d.x() + d.y() * d.y();
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = offset;
        }
    }
    return best;
}

} // namespace

ShapeMorph::ShapeMorph(const RoundedPolygon& from, const RoundedPolygon& to)
{
    const Measured a(from.cubics());
    const Measured b0(to.cubics());
    // An empty outline leaves no pairs, and outlineAt() then returns an empty list.
    if (a.cubics.empty() || b0.cubics.empty())
        return;
    const Measured b = b0.rotated(bestOffset(a, b0));

    // Cutting at the joints of both outlines ensures that a piece lies on a single cubic on either
    // side. Joints 0, 0.5, 1 and 0, 0.3, 1 give the cuts 0, 0.3, 0.5, 1 and so three pairs.
    std::vector<double> cuts(a.starts.begin(), a.starts.end());
    cuts.insert(cuts.end(), b.starts.begin(), b.starts.end());
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> unique;
    for (double c : cuts) {
        if (unique.empty() || c - unique.back() > kSameCut)
            unique.push_back(c);
    }
    // If a joint just short of 1 was kept, the real end was dropped as its duplicate. Restoring 1
    // keeps the outline from stopping early.
    unique.back() = 1;
    for (size_t k = 0; k + 1 < unique.size(); ++k)
        m_pairs.emplace_back(a.piece(unique[k], unique[k + 1]), b.piece(unique[k], unique[k + 1]));
}

std::vector<Cubic> ShapeMorph::outlineAt(double progress) const
{
    std::vector<Cubic> out;
    out.reserve(m_pairs.size());
    for (const auto& [a, b] : m_pairs)
        out.push_back(a.lerp(b, progress));
    return out;
}

} // namespace vorn::shapes

namespace vorn {

using shapes::Shape;

namespace {
constexpr auto kFrame = std::chrono::milliseconds(16);
}

ShapeMorphAnimation::ShapeMorphAnimation(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ShapeMorphAnimation::tick);
    setRunning(true);
}

const std::array<Shape, ShapeMorphAnimation::kShapeCount>& ShapeMorphAnimation::loaderShapes()
{
    static const std::array<Shape, kShapeCount> shapes { Shape::softBurst, Shape::cookie9Sided, Shape::pentagon,
        Shape::pill, Shape::sunny, Shape::cookie4Sided, Shape::oval };
    return shapes;
}

const std::array<shapes::ShapeMorph, ShapeMorphAnimation::kShapeCount>& ShapeMorphAnimation::loaderMorphs()
{
    static const auto morphs = [] {
        const auto& s = loaderShapes();
        auto morph = [&](int i) {
            return shapes::ShapeMorph(shapes::shapePolygon(s[i]), shapes::shapePolygon(s[(i + 1) % kShapeCount]));
        };
        // Listed one by one because ShapeMorph has no default constructor to fill an array with
        // first. The count must match kShapeCount; the last morph leads back to the first shape.
        return std::array { morph(0), morph(1), morph(2), morph(3), morph(4), morph(5), morph(6) };
    }();
    return morphs;
}

void ShapeMorphAnimation::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running) {
        // Continues from the time already reached, so a pause does not count as elapsed time.
        m_wallBase = m_elapsedMs;
        m_wall.start();
        m_timer.start(kFrame);
    } else {
        m_timer.stop();
    }
    Q_EMIT runningChanged();
}

void ShapeMorphAnimation::tick()
{
    // Time comes from the elapsed timer, not from counting ticks, so late or skipped ticks make
    // the motion coarser but not slower.
    setElapsed(m_wallBase + double(m_wall.elapsed()));
}

void ShapeMorphAnimation::setElapsed(double ms)
{
    const double morphMs = double(kMorphDuration.count());
    const double turnMs = double(kRotationPeriod.count());
    m_elapsedMs = std::max(0.0, ms);
    // Restarts the measurement at the new time, so that after a jump made while running the next
    // tick goes on from there.
    if (isRunning()) {
        m_wallBase = m_elapsedMs;
        m_wall.restart();
    }
    // At 1500 ms two morphs are complete, so the index is 2 and the third is 200 / 650, about
    // 0.31, of its way before easing.
    const auto morphs = qint64(std::floor(m_elapsedMs / morphMs));
    m_index = int(morphs % kShapeCount);
    m_progress = kEaseInOutCubic.transform((m_elapsedMs - double(morphs) * morphMs) / morphMs);
    const double steady = std::fmod(m_elapsedMs, turnMs) / turnMs * 360;
    // Four quarter turns make a full one, so the morph count modulo 4 gives the same angle while
    // the numbers stay small.
    m_rotation = std::fmod(steady + (double(morphs % 4) + m_progress) * 90, 360.0);
    Q_EMIT changed();
}

MotionPreferences* MotionPreferences::of(QQmlEngine& engine)
{
    // The instance belongs to the engine, so this C++ access and QML code in that engine share one
    // setting. The lookup depends on the type being registered under exactly this module, version
    // and name.
    return engine.singletonInstance<MotionPreferences*>(qmlTypeId("Vorn.Look", 1, 0, "MotionPreferences"));
}

void MotionPreferences::setAnimationsDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    Q_EMIT changed();
}

} // namespace vorn
