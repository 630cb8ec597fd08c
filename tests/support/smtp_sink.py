#!/usr/bin/python3
"""A mail server on 127.0.0.1 for the tests: it takes every message and records it in a folder.

usage: smtp_sink.py FOLDER [--refuse ADDRESS] [--login USER:PASSWORD]

It prints its port on the first line of its output and runs until its input closes. Each message
is kept as mail_NNN.eml (the bytes received) and mail_NNN.json: the envelope, the client's
address and port (one connection: one port), and the message as Python's e-mail parser reads it
(decoded subject, headers, body and the defects it found). A recipient named by --refuse gets
"550"; with --login only that user and password may log in.
"""
import argparse
import email
import email.policy
import json
import logging
import os
import socket
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Handler:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refuse:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = os.path.join(self.folder, "mail_%03d" % self.count)
        raw = envelope.original_content
        with open(name + ".eml", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "peer_port": session.peer[1],
            "header_names": [k for k in message.keys()],
            "subject": str(message["subject"]),
            "from": str(message["from"]),
            "to": str(message["to"]),
            "content_type": message.get_content_type(),
            "charset": message.get_content_charset(),
            "body": message.get_content(),
            "defects": [type(d).__name__ for d in message.defects]
            + [type(d).__name__ for h in message.keys() for d in getattr(message[h], "defects", [])],
        }
        with open(name + ".json", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        return "250 Message accepted"


def main():
    # The sink's own notes (a log-in without TLS, deprecations) are no part of what a test shows.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--refuse", default="")
    parser.add_argument("--login", default="")
    args = parser.parse_args()

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()

    kwargs = {}
    if args.login:
        user, password = args.login.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
                  and auth_data.password.decode() == password)
            return AuthResult(success=ok, handled=False)

        kwargs = {"authenticator": authenticator, "auth_require_tls": False, "auth_required": True}
    controller = Controller(Handler(args.folder, args.refuse), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print(port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
