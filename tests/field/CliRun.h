#pragma once

// What a run of the real `orvik` printed and how it ended, as the field tests report it.

#include <QString>
#include <ostream>

struct CliRun {
    int code = -1;
    QString out, err;
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& r)
{
    return os << "exit " << r.code << "\nstdout: " << r.out.toStdString()
              << "\nstderr: " << r.err.toStdString();
}
