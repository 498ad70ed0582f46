#pragma once
// The check that a downloaded release is the maker's: a list of the files'
// SHA-256 digests, with the release's version and upgrade-site folder, signed
// with the maker's Ed25519 key. The list reads
//
//     version 1.06
//     folder STABLE
//     <64 hex digits>  iMealtor_News.txt
//     <64 hex digits>  iMealtor
//     <64 hex digits>  iMealtor.ini
//
// (the digest lines are what sha256sum prints), and its detached signature is
// the 64 raw bytes that "openssl pkeyutl -sign -rawin" writes. scripts/release-sign
// makes both.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace release_check {

// Names of the list and of its signature in a release folder.
inline const QString ListFileName = QStringLiteral("iMealtor.sha256");
inline const QString SignatureFileName = QStringLiteral("iMealtor.sha256.sig");

enum class Outcome {
    Verified,
    NoKey,          // no key file configured
    KeyNotProtected, // the key file, or a folder holding it, can be changed by another user
    BadKey,         // the key file cannot be read or holds no Ed25519 public key
    NoSignature,    // the list or its signature is missing
    BadSignature,   // the signature is not the key's signature of the list
    BadList,        // signed, but not a list of this release's files
    WrongRelease,   // signed for another version or folder
    FileMismatch,   // a file differs from its signed digest (or is missing)
};

struct Result {
    Outcome outcome = Outcome::Verified;
    QString file;  // FileMismatch: the file's name
};

// What the release must be.
struct Expected {
    QString version;   // the version its release notes give
    QString folder;    // "STABLE" or "BETA"
    QStringList files; // names every one of which the list must sign, and no other
};

// A downloaded release as the upgrade holds it: the list and its signature as
// read, and the digest of the very bytes of each file that would be installed.
struct Held {
    QByteArray list;
    QByteArray signature;
    QMap<QString, QByteArray> digests; // file name -> SHA-256, lower-case hex
};

// Checks the list and signature with the public key in the PEM file
// `keyPath`, then each expected file's digest against the list. The key
// counts only while nobody but root and this program's user can change it:
// the file and every folder and link on the way to it from "/", each link
// followed where it stands. A folder others may write is passed only when it
// is sticky and root's or ours (a /tmp) and the entry passed in it is root's
// or ours; the key's own folder must be writable by nobody else.
Result verifyRelease(const QString &keyPath, const Held &held, const Expected &expected);

// Whether this owner is root or this program's user.
bool ownedByUs(uint ownerId);

// Whether a file or folder of this owner and mode (as stat gives them) can be
// changed by nobody but root and this program's user.
bool ownedAndWritableByUsOnly(uint ownerId, uint mode);

} // namespace release_check
