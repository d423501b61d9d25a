"""An SMTP server on loopback for the SMTP client's tests.

Run by Debian's own interpreter (/usr/bin/python3, which sees python3-aiosmtpd). Binds port 0
on 127.0.0.1, prints the port it got on a line of its own, and serves until it is killed.
Every mail received is parsed with Python's email package and written as JSON to
<out>/mail-<n>.json; each login attempt is appended to <out>/auth.log.

Modes:
  plain     SMTP over TCP, AUTH offered without TLS
  ssl       TLS from the first byte
  starttls  TCP that requires STARTTLS before anything else
  silent    greets, then never answers
  endless   greets, then answers EHLO with continuation lines forever
  longline  greets, then answers EHLO with one line that never ends
  garbage   greets with a line that is no SMTP reply
  short     greets with a line shorter than a reply code, ended by a bare line feed
"""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Recorder:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused@"):
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        parts = []
        for part in message.walk():
            if part.is_multipart():
                parts.append({"type": part.get_content_type(), "multipart": True})
                continue
            payload = part.get_payload(decode=True) or b""
            parts.append({
                "type": part.get_content_type(),
                "disposition": part.get_content_disposition(),
                "filename": part.get_filename(),
                "contentId": part.get("Content-ID"),
                "text": payload.decode("utf-8", "replace") if part.get_content_maintype() == "text" else None,
                "base64": base64.b64encode(payload).decode("ascii"),
            })
        record = {
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "date": str(message["Date"]),
            "messageId": str(message["Message-ID"]),
            "contentType": message.get_content_type(),
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "defects": [str(d) for p in message.walk() for d in p.defects],
            "raw": envelope.original_content.decode("utf-8", "replace") if envelope.original_content else "",
            "parts": parts,
        }
        self.count += 1
        path = os.path.join(self.out, "mail-%d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.replace(path + ".tmp", path)
        return "250 Message accepted"


def make_authenticator(out, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        with open(os.path.join(out, "auth.log"), "a", encoding="utf-8") as f:
            f.write("%s %s %s\n" % (mechanism, auth_data.login.decode("utf-8", "replace"), "ok" if ok else "refused"))
        return AuthResult(success=ok, handled=False)
    return authenticate


class Misbehaving(asyncio.Protocol):
    def __init__(self, mode):
        self.mode = mode
        self.transport = None
        self.task = None

    def connection_made(self, transport):
        self.transport = transport
        if self.mode == "garbage":
            transport.write(b"hello, this is no reply\r\n")
        elif self.mode == "short":
            transport.write(b"22\n")
        else:
            transport.write(b"220 test server ready\r\n")

    def data_received(self, data):
        if self.task is None and self.mode in ("endless", "longline"):
            self.task = asyncio.get_running_loop().create_task(self.flood())

    async def flood(self):
        if self.mode == "longline":
            self.transport.write(b"250-")
        while not self.transport.is_closing():
            self.transport.write(b"250-EXTENSION\r\n" if self.mode == "endless" else b"x" * 4096)
            await asyncio.sleep(0.001)

    def connection_lost(self, exc):
        if self.task is not None:
            self.task.cancel()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="unit")
    parser.add_argument("--password", default="secret")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    if args.mode in ("plain", "ssl", "starttls"):
        handler = Recorder(args.out)
        authenticator = make_authenticator(args.out, args.user, args.password)

        def factory():
            return SMTP(handler,
                        hostname="test.invalid",
                        authenticator=authenticator,
                        auth_require_tls=False,
                        tls_context=context if args.mode == "starttls" else None,
                        require_starttls=args.mode == "starttls",
                        loop=loop)
        server = loop.run_until_complete(loop.create_server(
            factory, host="127.0.0.1", port=0, ssl=context if args.mode == "ssl" else None))
    else:
        server = loop.run_until_complete(loop.create_server(
            lambda: Misbehaving(args.mode), host="127.0.0.1", port=0))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
