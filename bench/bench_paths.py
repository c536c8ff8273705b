"""Where a build tree keeps what the bench scripts run."""
import os


def run_dir(build):
    """The run folder of a build tree: its QM_RUN_DIR, or run/ beside it."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("QM_RUN_DIR:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return os.path.join(os.path.dirname(build), "run")
