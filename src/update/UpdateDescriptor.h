#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <vector>

// The distributor's update descriptor ("UpdateInfo2.xml"): a publication stamp and one entry per
// program file. Every reading raises OrvikError with the update manager's own message.
//
//   <UpdateInfo UpdateURL="ORVIK/DATA/COMMON/UPDATE/">
//     <LastUpdated Date="dd.mm.yyyy" Time="hh:nn:ss"/>          (24-hour time)
//     <Files>
//       <File FileName="orvikclient" Path="" MD5HASH="<32 hex digits>" PackName="orvikclient.zip"/>
//     </Files>
//   </UpdateInfo>

struct UpdateFileEntry {
    QString FileName;
    QString Path;  // "" or a folder below the program folder ending with "\" or "/"
    QString MD5HASH;
    QString PackName;  // as published; may be empty

    // PackName, or FileName when that is empty.
    QString PackageName() const { return PackName.isEmpty() ? FileName : PackName; }
    // Path + FileName as the descriptor writes it.
    QString RelativeName() const { return Path + FileName; }
};

class UpdateDescriptor {
public:
    // Parses the document (its own encoding declaration is honoured). A document that is not
    // well-formed raises "UpdateManager: Error load xml data..." with the parser's position.
    void Load(const QByteArray& xml);
    bool Parsed() const { return parsed_; }

    // The publication stamp as day count and time-of-day fraction (Delphi convention). Raises
    // the CheckNeedUpdate messages for a missing LastUpdated or a Date/Time of another form.
    void ReadStamp(double& date, double& time) const;

    QString UpdateURL() const;

    // The File entries in document order, each one checked: FileName, Path and MD5HASH present,
    // the digest 32 hexadecimal digits, the names inside the program folder. Raises for a
    // missing Files branch, an empty one, or the first entry that fails a check.
    std::vector<UpdateFileEntry> Files() const;

private:
    QDomDocument doc_;
    bool parsed_ = false;
};

// The descriptor's stamp texts: "dd.mm.yyyy" and "hh:nn:ss". False for any other form or an
// impossible date or time.
bool ParseDescriptorDate(const QString& text, double& date);
bool ParseDescriptorTime(const QString& text, double& time);
