"""The Python wrapper against the program: the same bytes for the fixtures,
piece by piece and whole, and errors as Python exceptions. KELVOGEN_LIBRARY,
KELVOGEN_PROGRAM and KELVOGEN_FIXTURES say where the built files are, and
KELVOGEN_VERSION which version they are."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kelvogen  # noqa: E402  pylint: disable=wrong-import-position

FIXTURES = os.environ["KELVOGEN_FIXTURES"]
PROGRAM = os.environ["KELVOGEN_PROGRAM"]


def program_document(css):
    """The document the program saves for css."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "in.css"), "wb") as f:
            f.write(css)
        subprocess.run([PROGRAM, "in.css"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "in.xml"), "rb") as f:
            return f.read()


class Wrapper(unittest.TestCase):
    def test_gives_the_programs_bytes(self):
        stylesheets = [b"", "caf\xe9 { a: b }".encode("latin-1"),
                       "café { a: b }".encode(), b"a { b: c\0d }", b"/* open"]
        realworld = os.path.join(FIXTURES, "realworld")
        for name in sorted(os.listdir(realworld)):
            with open(os.path.join(realworld, name), "rb") as f:
                stylesheets.append(f.read())
        for css in stylesheets:
            with self.subTest(css=css[:40]):
                expected = program_document(css)
                self.assertEqual(kelvogen.convert(css), expected)
                pieces = []
                kelvogen.convert_to(css, pieces.append)
                self.assertEqual(b"".join(pieces), expected)

    def test_a_writer_that_raises_stops_the_conversion(self):
        def full(_piece):
            raise OSError("disk full")
        with self.assertRaisesRegex(OSError, "disk full"):
            kelvogen.convert_to(b"h1 { a: b }", full)

    def test_names_the_document_as_the_program_does(self):
        for path, name in (("Site.CSS", "site.xml"), ("a/B.Css.css", "a/b.xml.xml"),
                           ("README", "readme.xml")):
            self.assertEqual(kelvogen.output_path(path), name)

    def test_what_is_not_bytes_is_a_type_error(self):
        for wrong in ("h1 {}", None, 7):
            with self.assertRaises(TypeError):
                kelvogen.convert(wrong)
        with self.assertRaises(TypeError):
            kelvogen.output_path(b"a.css")

    def test_version_is_the_librarys(self):
        self.assertEqual(kelvogen.version(), os.environ["KELVOGEN_VERSION"])


if __name__ == "__main__":
    unittest.main()
