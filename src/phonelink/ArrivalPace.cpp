/*
 * Ages the stored count by half for each kHalfLife that passed before adding or reporting it; 1.5
 * s after 4096 bytes, the weight is about 1448.
 */
#include "phonelink/ArrivalPace.h"

#include <cmath>

void ArrivalPace::add(qsizetype bytes, Clock::time_point at) {
    m_bytes = weight(at) + double(bytes);
    m_at = at;
}

double ArrivalPace::weight(Clock::time_point at) const {
    const std::chrono::duration<double> since = at - m_at;
    const std::chrono::duration<double> halfLife = kHalfLife;
    return m_bytes * std::exp2(-since / halfLife);
}
