"""The files of one dump, in a folder or under a prefix in a bucket, and the compression of its data files."""
import gzip
import subprocess
from pathlib import Path

OPTIONS = ["s3BucketName", "s3Region", "s3EndpointOverride"]
# As MySQL Shell does, a data file's name ends in that of its compression.
SUFFIXES = {"zstd": ".zst", "gzip": ".gz", "none": ""}


def compression(option):
    """The kind and level that the option's text names, such as "zstd;level=1"."""
    kind, _, rest = option.partition(";")
    level = rest.strip().removeprefix("level=") or "1"
    if kind.strip() not in SUFFIXES or not level.isdigit():
        raise ValueError(f"Unknown compression: {option}")
    return kind.strip(), int(level)


def compress(kind, level, content):
    if kind == "zstd":
        return subprocess.run(["zstd", "-q", f"-{max(1, min(level, 19))}", "-c"], input=content, capture_output=True,
                              check=True).stdout
    return gzip.compress(content, max(1, min(level, 9))) if kind == "gzip" else content


def decompress(name, content):
    if name.endswith(SUFFIXES["zstd"]):
        return subprocess.run(["zstd", "-q", "-d", "-c"], input=content, capture_output=True, check=True).stdout
    return gzip.decompress(content) if name.endswith(SUFFIXES["gzip"]) else content


def open_storage(location, options):
    return Bucket(location, options) if "s3BucketName" in options else Folder(location)


class Folder:
    def __init__(self, path):
        self.path = Path(path)

    def names(self):
        return [entry.name for entry in self.path.glob("*")]

    def read(self, name):
        return (self.path / name).read_bytes()

    def write(self, name, content):
        self.path.mkdir(exist_ok=True)
        (self.path / name).write_bytes(content)


class Bucket:
    def __init__(self, prefix, options):
        # Imported here, since it takes longer than a whole small dump.
        import botocore.config
        import botocore.session

        self.bucket, self.prefix = options["s3BucketName"], prefix + "/"
        self.client = botocore.session.get_session().create_client(
            "s3", options["s3Region"], endpoint_url=options.get("s3EndpointOverride"),
            config=botocore.config.Config(s3={"addressing_style": "path"}, retries={"max_attempts": 0}))

    def names(self):
        pages = self.client.get_paginator("list_objects_v2").paginate(Bucket=self.bucket, Prefix=self.prefix)
        return [item["Key"].removeprefix(self.prefix) for page in pages for item in page.get("Contents", [])]

    def read(self, name):
        return self.client.get_object(Bucket=self.bucket, Key=self.prefix + name)["Body"].read()

    def write(self, name, content):
        self.client.put_object(Bucket=self.bucket, Key=self.prefix + name, Body=content)
