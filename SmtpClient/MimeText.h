/*
 * Declares text parts that keep their text as a QString and convert it only when the message is
 * written; the HTML variant shares that storage.
 */
#pragma once

#include "SmtpClient/MimePart.h"

/// A plain-text part: UTF-8, quoted-printable.
class MimeText : public MimePart
{
public:
    explicit MimeText(const QString& text = QString());

    void setText(const QString& text) { mText = text; }
    const QString& getText() const { return mText; }

protected:
    bool body(QByteArray& content, QString& error) const override;

private:
    // body reads this string, so setContent has no effect on what a text part writes.
    QString mText;
};

/// An HTML part: UTF-8, quoted-printable.
class MimeHtml : public MimeText
{
public:
    explicit MimeHtml(const QString& html = QString());

    void setHtml(const QString& html) { setText(html); }
    const QString& getHtml() const { return getText(); }
};
